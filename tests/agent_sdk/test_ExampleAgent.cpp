// Runs the example executable end to end against the local scripted server: a plain run with one tool
// round, then a streamed run with one tool round, four requests in all.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "LocalHttpServer.h"

using agent_sdk_test::LocalHttpServer;
using agent_sdk_test::RecordedRequest;
using agent_sdk_test::ScriptedReply;
using nlohmann::json;

#ifndef HELLO_WORLD_EXAMPLE_PATH
#error "HELLO_WORLD_EXAMPLE_PATH must name the example executable"
#endif

namespace {

// The key is placed unquoted in a shell command, so it must hold no spaces or shell characters.
// The refusal test also searches for a piece of it, which has to change together with this value.
const std::string apiKey = "sk-e2e-test-key-77";
// A formatted time of day, as any locale writes it with the medium style (hours:minutes:seconds).
const std::string timePattern = R"([^\n]*[0-9]{1,2}[:.][0-9]{2}[:.][0-9]{2}[^\n]*)";

// What one run left behind. The two streams are kept apart, so a test can require exact standard
// output while it searches the error text more loosely.
struct Outcome {
    // Stays -1 when the command could not be started or did not end by a normal exit. Real exit
    // codes run from 0 to 255, so the two cannot be confused.
    int exitStatus = -1;
    std::string output;
    std::string errors;
};

// Runs the example with only the given environment variables (and PATH) set.
Outcome runExample(const std::string& environment)
{
    // One file per test process: ctest runs the cases of this file side by side.
    const std::string errorsFile = testing::TempDir() + "example_agent_stderr_" + std::to_string(::getpid()) + ".txt";
    // env -i drops the inherited environment, so a key set on the developer's machine cannot reach
    // the example; the test without a key depends on this. The assignments are split at spaces by
    // the shell. popen reads one stream, so standard error goes to a file.
    const std::string command = "env -i PATH=/usr/bin:/bin LANG=en_US.UTF-8 TZ=UTC " + environment + " "
        + HELLO_WORLD_EXAMPLE_PATH + " 2>" + errorsFile;
    Outcome outcome;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return outcome;
    char buffer[4096];
    std::size_t count = 0;
    // The pipe is drained to its end before pclose: a child with much to print would block on a
    // full pipe, and closing early would cut its output off.
    while ((count = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        outcome.output.append(buffer, count);
    // pclose waits for the command to end, so the error file is complete when it is read below.
    const int status = ::pclose(pipe);
    // The wait status is packed and is not the exit code itself: on Linux an exit code of 1
    // arrives here as 256.
    outcome.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream errors(errorsFile);
    std::stringstream text;
    text << errors.rdbuf();
    outcome.errors = text.str();
    std::remove(errorsFile.c_str());
    return outcome;
}

// Frames one server-sent event; the blank line is what ends it. dump() without an indent writes a
// single line and escapes line breaks inside strings, so the payload cannot split the event.
std::string sse(const json& payload)
{
    return "data: " + payload.dump() + "\n\n";
}
// Without a second argument the chunk carries "finish_reason": null, as chunks before the end of a
// choice do. The closing chunk of a stream passes an empty delta and a reason.
json chunk(const json& delta, const json& finishReason = nullptr)
{
    // json::array makes the one-element list an array; nested braces alone leave nlohmann::json to
    // guess between arrays and objects.
    return {{"id", "chatcmpl-s"}, {"object", "chat.completion.chunk"}, {"created", 1}, {"model", "gpt-4-turbo"},
            {"choices", json::array({{{"index", 0}, {"delta", delta}, {"finish_reason", finishReason}}})}};
}

// The order is the script: replies 0 and 1 serve the plain run, 2 and 3 the streamed one. The two
// tool calls have different ids, so a result sent back under the other run's id is noticed.
std::vector<ScriptedReply> timeAssistantScript()
{
    const json toolCallReply = json::parse(R"({"id":"chatcmpl-1","object":"chat.completion","created":1,"model":"gpt-4-turbo",
      "choices":[{"index":0,"message":{"role":"assistant","content":null,"tool_calls":[
        {"id":"call_plain","type":"function","function":{"name":"getCurrentTime","arguments":"{}"}}]},
        "finish_reason":"tool_calls"}]})");
    const json answerReply = json::parse(R"({"id":"chatcmpl-2","object":"chat.completion","created":2,"model":"gpt-4-turbo",
      "choices":[{"index":0,"message":{"role":"assistant","content":"It is time for tea."},"finish_reason":"stop"}],
      "usage":{"prompt_tokens":50,"completion_tokens":7,"total_tokens":57}})");
    // The streamed call opens with empty arguments, and the next two chunks add "{" and "}" under
    // the same index 0. Neither piece is valid JSON alone, so the example has to join them before
    // it can use them.
    const json toolStart = {{"index", 0}, {"id", "call_stream"}, {"type", "function"},
                            {"function", {{"name", "getCurrentTime"}, {"arguments", ""}}}};
    return {
        ScriptedReply::json(toolCallReply.dump()),
        ScriptedReply::json(answerReply.dump()),
        ScriptedReply::eventStream({sse(chunk({{"role", "assistant"}, {"content", nullptr}, {"tool_calls", json::array({toolStart})}})),
                                    sse(chunk({{"tool_calls", json::array({{{"index", 0}, {"function", {{"arguments", "{"}}}}})}})),
                                    sse(chunk({{"tool_calls", json::array({{{"index", 0}, {"function", {{"arguments", "}"}}}}})}})),
                                    sse(chunk(json::object(), "tool_calls")), "data: [DONE]\n\n"}),
        ScriptedReply::eventStream({sse(chunk({{"role", "assistant"}, {"content", ""}})), sse(chunk({{"content", "The time "}})),
                                    sse(chunk({{"content", "is now."}})), sse(chunk(json::object(), "stop")),
                                    "data: [DONE]\n\n"}),
    };
}

void expectChatCompletionsPost(const RecordedRequest& request)
{
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/v1/chat/completions");
    EXPECT_EQ(request.header("authorization"), "Bearer " + apiKey);
    EXPECT_EQ(request.header("content-type"), "application/json");
}

// The messages are checked from the front with a minimum of two, because requests after a tool
// round hold four. The sizes are asserted before indexing, since reading past the end of a const
// array is undefined; a failed assertion leaves this helper but not the calling test.
void expectOpeningMessagesAndTool(const json& body)
{
    EXPECT_EQ(body["model"], "gpt-4-turbo");
    ASSERT_GE(body["messages"].size(), 2u);
    EXPECT_EQ(body["messages"][0], json::parse(R"({"role":"system","content":
        "You are a helpful assistant that can tell users the current time.\nWhen asked about the time, use the getCurrentTime tool to provide an accurate response."})"));
    EXPECT_EQ(body["messages"][1], json::parse(R"({"role":"user","content":"What time is it right now?"})"));
    ASSERT_EQ(body["tools"].size(), 1u);
    EXPECT_EQ(body["tools"][0]["type"], "function");
    EXPECT_EQ(body["tools"][0]["function"]["name"], "getCurrentTime");
    EXPECT_EQ(body["tools"][0]["function"]["description"], "Get the current time");
    EXPECT_EQ(body["tools"][0]["function"]["parameters"]["type"], "object");
    // Unset options must be absent, not null: contains() is true for a key whose value is null.
    for (const char* unset : {"temperature", "top_p", "max_tokens", "response_format", "seed"})
        EXPECT_FALSE(body.contains(unset)) << unset;
}

// After a tool round the history is system, user, assistant with its call, then the tool result,
// tied to the call by its id.
void expectToolRound(const json& body, const std::string& callId)
{
    ASSERT_EQ(body["messages"].size(), 4u);
    const json& assistant = body["messages"][2];
    EXPECT_EQ(assistant["role"], "assistant");
    // Comparing the whole array also shows that the streamed pieces were joined ("" + "{" + "}"
    // gives "{}") and that the stream's "index" field was not copied into the history.
    EXPECT_EQ(assistant["tool_calls"], json::array({{{"id", callId}, {"type", "function"},
                                                     {"function", {{"name", "getCurrentTime"}, {"arguments", "{}"}}}}}));
    const json& tool = body["messages"][3];
    EXPECT_EQ(tool["role"], "tool");
    EXPECT_EQ(tool["tool_call_id"], callId);
    EXPECT_TRUE(std::regex_match(tool["content"].get<std::string>(), std::regex(timePattern))) << tool["content"];
}

TEST(ExampleAgent, RunsTheTimeAssistantPlainAndStreamedAgainstTheScriptedServer)
{
    LocalHttpServer server(timeAssistantScript());
    const Outcome outcome = runExample("OPENAI_API_KEY=" + apiKey + " OPENAI_BASE_URL=" + server.baseUrl());
    // runExample returns after the example has exited, so its requests are all made before the
    // server stops.
    server.stop();

    EXPECT_EQ(outcome.exitStatus, 0) << outcome.errors;
    // regex_match must cover the entire output, so an extra or missing line fails. The plain run
    // therefore prints no tool lines, while the streamed run does; the clock's value is matched by
    // shape.
    const std::regex expectedOutput("Running agent\\.\\.\\.\n"
                                    "Agent response:\n"
                                    "It is time for tea\\.\n"
                                    "Running agent with streaming\\.\\.\\.\n"
                                    "\nExecuting tool: getCurrentTime\\.\\.\\.\n"
                                    "\nTool result: " + timePattern + "\n"
                                    "The time is now\\.\n"
                                    "Agent response complete\\.\n");
    EXPECT_TRUE(std::regex_match(outcome.output, expectedOutput)) << outcome.output;
    EXPECT_EQ(outcome.output.find(apiKey), std::string::npos);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    std::vector<json> bodies;
    for (const auto& request : requests) {
        expectChatCompletionsPost(request);
        bodies.push_back(json::parse(request.body));
        expectOpeningMessagesAndTool(bodies.back());
    }
    EXPECT_EQ(bodies[0]["stream"], false);
    EXPECT_EQ(bodies[0]["messages"].size(), 2u);
    EXPECT_EQ(bodies[1]["stream"], false);
    expectToolRound(bodies[1], "call_plain");
    EXPECT_EQ(bodies[2]["stream"], true);
    // Two messages again: the streamed run starts afresh and does not carry over the plain run's
    // history.
    EXPECT_EQ(bodies[2]["messages"].size(), 2u);
    EXPECT_EQ(bodies[3]["stream"], true);
    expectToolRound(bodies[3], "call_stream");
}

// The refusing server echoes the request's Authorization header, as debugging servers and proxies do.
TEST(ExampleAgent, ARefusedKeyStopsAfterTheFirstLineWithoutShowingTheKey)
{
    const json refusal = {{"error", {{"message", "Incorrect API key provided"},
                                     {"request_headers", {{"Authorization", "Bearer " + apiKey}}}}}};
    LocalHttpServer server({ScriptedReply::json(refusal.dump(), 401)});
    const Outcome outcome = runExample("OPENAI_API_KEY=" + apiKey + " OPENAI_BASE_URL=" + server.baseUrl());
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(outcome.output, "Running agent...\n");
    EXPECT_NE(outcome.errors.find("401"), std::string::npos) << outcome.errors;
    EXPECT_NE(outcome.errors.find("Incorrect API key provided"), std::string::npos) << outcome.errors;
    // A piece from the middle is searched for instead of the whole key, so a key shown with its
    // ends cut off is caught too.
    EXPECT_EQ(outcome.errors.find("e2e-test-key"), std::string::npos) << outcome.errors;
    // A single request shows that the refusal was not retried and that the streamed run was not
    // begun.
    EXPECT_EQ(server.requests().size(), 1u);
}

// A missing key gives exit status 2, apart from the 1 of a refused request, and is noticed before
// the first progress line is printed.
TEST(ExampleAgent, WithoutAKeyNothingIsSent)
{
    LocalHttpServer server({});
    const Outcome outcome = runExample("OPENAI_BASE_URL=" + server.baseUrl());
    EXPECT_EQ(outcome.exitStatus, 2);
    EXPECT_EQ(outcome.output, "");
    EXPECT_NE(outcome.errors.find("OPENAI_API_KEY"), std::string::npos);
    EXPECT_TRUE(server.requests().empty());
}

} // namespace
