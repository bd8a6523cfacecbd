// A typed tool with declared parameters, run by an agent against the local chat-completions server:
// the model is told the parameters, calls the tool with them, and the decoded input reaches the handler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LocalHttpServer.h"

#include <agent_sdk/AgentRunner.h>
#include <agent_sdk/OpenAIModel.h>

using namespace agent_sdk;
using agent_sdk_test::LocalHttpServer;
using agent_sdk_test::ScriptedReply;
using nlohmann::json;

namespace {

// The tool, the agent and the run are all templates over one context type, so a run that needs no
// context still passes an empty one.
struct NoContext {};

struct WeatherQuery {
    std::string city;
    int days = 0;
};
// Decoding needs both members: the arguments of the model's call must hold a city and a number of
// days.
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(WeatherQuery, city, days)

Tool<NoContext> weatherTool(std::vector<WeatherQuery>& queries)
{
    // The handler stores each query through a reference, so the vector must outlive the tool and
    // the agent that holds it.
    return Tool<NoContext>::typed<WeatherQuery>(
        "getWeather", "Get the weather forecast",
        {ToolParameter("city", "The city", ToolParameterType::string),
         ToolParameter("days", "How many days ahead", ToolParameterType::number)},
        [&queries](const WeatherQuery& query, const NoContext&) {
            queries.push_back(query);
            // The returned string becomes the content of the tool message as plain text, without
            // JSON quotes around it.
            return "Sunny in " + query.city + " for " + std::to_string(query.days) + " days";
        });
}

// Written out by hand and not taken from weatherTool, so a change to the parameters there has to
// be repeated here.
const json declaredParameters = json::parse(R"({"type":"object","properties":{
    "city":{"type":"string","description":"The city"},
    "days":{"type":"number","description":"How many days ahead"}},"required":["city","days"]})");

// Frames one chunk as a server-sent event. dump without an indent gives a single line, which
// matters because a line feed would end the data field. The default nullptr becomes a JSON null,
// meaning the answer is not finished yet.
std::string sse(const json& delta, const json& finishReason = nullptr)
{
    return "data: "
        + json{{"id", "c"}, {"object", "chat.completion.chunk"}, {"created", 1}, {"model", "m"},
               {"choices", {{{"index", 0}, {"delta", delta}, {"finish_reason", finishReason}}}}}
              .dump()
        + "\n\n";
}

std::vector<ScriptedReply> plainScript()
{
    // The arguments are a string that itself contains JSON, so they have to be parsed a second
    // time. The backslashes are part of the JSON, since a raw literal leaves them alone.
    const json call = json::parse(R"({"id":"r1","object":"chat.completion","created":1,"model":"m","choices":[{"index":0,
        "message":{"role":"assistant","content":null,"tool_calls":[{"id":"call_w","type":"function",
        "function":{"name":"getWeather","arguments":"{\"city\":\"Oslo\",\"days\":3}"}}]},"finish_reason":"tool_calls"}]})");
    const json answer = json::parse(R"({"id":"r2","object":"chat.completion","created":2,"model":"m","choices":[{"index":0,
        "message":{"role":"assistant","content":"It will be sunny."},"finish_reason":"stop"}]})");
    // One run takes two replies: the tool call first, then the answer once the tool result has
    // been sent back.
    return {ScriptedReply::json(call.dump()), ScriptedReply::json(answer.dump())};
}

std::vector<ScriptedReply> streamedScript()
{
    // The call is split as a streaming server would split it: this part has the id and the name
    // with empty arguments, and the next has only the arguments. The shared index 0 tells that
    // they belong together.
    const json start = {{"index", 0}, {"id", "call_w"}, {"type", "function"},
                        {"function", {{"name", "getWeather"}, {"arguments", ""}}}};
    const json rest = {{"index", 0}, {"function", {{"arguments", "{\"city\":\"Oslo\",\"days\":3}"}}}};
    // The finish reason of the tool call comes in a chunk of its own with an empty delta. The
    // second stream gives no finish reason at all, just its text and the end mark.
    return {ScriptedReply::eventStream({sse({{"tool_calls", {start}}}), sse({{"tool_calls", {rest}}}),
                                        sse(json::object(), "tool_calls"), "data: [DONE]\n\n"}),
            ScriptedReply::eventStream({sse({{"content", "It will be sunny."}}), "data: [DONE]\n\n"})};
}

// The parameter is true for the streamed run.
class TypedToolOverHttp : public testing::TestWithParam<bool> {};

TEST_P(TypedToolOverHttp, TheModelIsToldTheParametersAndTheHandlerGetsThem)
{
    const bool streamed = GetParam();
    LocalHttpServer server(streamed ? streamedScript() : plainScript());
    // The provider is shared by the whole process, so each run registers a name of its own and
    // cannot pick up the model that points to the other run's server. The factory holds a copy of
    // the address because it stays registered after the test ends.
    const std::string modelName = streamed ? "typed-tool-streamed" : "typed-tool-plain";
    const std::string baseUrl = server.baseUrl();
    ModelProvider::shared().registerModel(modelName, [baseUrl] {
        return std::make_shared<OpenAIModel>("typed-tool-key", baseUrl);
    });
    std::vector<WeatherQuery> queries;
    ModelSettings settings;
    settings.modelName = modelName;
    const auto agent = Agent<NoContext>::create("Forecaster", "Answer weather questions.", {weatherTool(queries)}, {}, {},
                                                settings);

    // The text callback does nothing, so the final output has to come from the result in both ways
    // of running.
    const RunResult result = streamed
        ? AgentRunner::runStreamed(agent, "Weather in Oslo?", NoContext{}, [](const std::string&) {})
        : AgentRunner::run(agent, "Weather in Oslo?", NoContext{});

    EXPECT_EQ(result.finalOutput, "It will be sunny.");
    // An assertion and not an expectation, as the lines below index the vector.
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(queries[0].city, "Oslo");
    EXPECT_EQ(queries[0].days, 3);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    const json first = json::parse(requests[0].body);
    ASSERT_EQ(first["tools"].size(), 1u);
    EXPECT_EQ(first["tools"][0]["function"]["parameters"], declaredParameters);
    const json second = json::parse(requests[1].body);
    // The id call_w ties the result to the call the server made, and the result must be the last
    // message of the second request.
    EXPECT_EQ(second["messages"].back(), json::parse(R"({"role":"tool","tool_call_id":"call_w",
        "content":"Sunny in Oslo for 3 days"})"));
}

INSTANTIATE_TEST_SUITE_P(Runs, TypedToolOverHttp, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Streamed" : "Plain"; });

} // namespace
