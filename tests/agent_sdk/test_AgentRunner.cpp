/*
 * Runs agents in plain and streamed mode against scripted models and checks the messages sent, the
 * text passed on, the tools executed and the errors raised. Most tests build a WeatherAgents,
 * queue answers on its model, and then start the run at the triage agent; input containing
 * "weather" moves on to the weather agent. Models are found by name in the shared ModelProvider,
 * which outlives each test, so every fixture takes a fresh name. A table of failures is run once
 * per mode, since the two modes report the same fault differently.
 */
#include "ScriptedModel.h"
#include "TestAgents.h"

#include <agent_sdk/AgentRunner.h>
#include <agent_sdk/InputLengthGuardrail.h>
#include <agent_sdk/RegexContentGuardrail.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

#include <atomic>
#include <thread>

using namespace agent_sdk;
using namespace agent_sdk::testing;
using ::testing::ElementsAre;

namespace {

std::string uniqueModelName()
{
    // The atomic increment gives each caller its own number, starting with "scripted-1", even when
    // callers are on different threads.
    static std::atomic<int> counter = 0;
    return "scripted-" + std::to_string(++counter);
}

// A triage agent that hands weather questions to a weather agent with two tools.
struct WeatherAgents {
    // The recording tools keep a reference to this vector, so it stands before the agents: members
    // are destroyed in reverse order and the log goes after them. Copying the struct would leave
    // the copied agents writing to the first log.
    std::vector<std::string> toolLog;
    // Must stay above model and triage, whose initialisers read it; members are initialised in the
    // order of declaration.
    std::string modelName = uniqueModelName();
    std::shared_ptr<ScriptedModel> model = ScriptedModel::registered(modelName);
    // The model name here is not registered by the fixture. Runs still work because the client is
    // looked up by the starting agent's name, while these settings travel with the request.
    std::shared_ptr<Agent<Session>> weather =
        Agent<Session>::create("weather", "You report the weather.", {}, {}, {}, settingsFor("weather-settings", 0.3));
    std::shared_ptr<Agent<Session>> triage =
        Agent<Session>::create("triage", "Route requests.", {}, {}, {}, settingsFor(modelName));

    WeatherAgents()
    {
        // One tool returns an object and the other a string, which covers both ways a result
        // becomes text: indented JSON and the bare string.
        weather->addTool(recordingTool("getTemperature", JsonValue{{"celsius", 4}}, toolLog))
            ->addTool(recordingTool("getTime", "10:00", toolLog))
            ->addGuardrail(FunctionGuardrail({}, [](const std::string& text) { return text + " (checked)"; }));
        // The question mark marks text that went through triage's input check, so tests can see
        // that the changed text is what the weather agent receives.
        triage->addGuardrail(FunctionGuardrail([](const std::string& text) { return text + "?"; }))
            ->addHandoff(Handoff<Session>(weather, {"weather"}));
    }
};

TEST(AgentRunnerStreamed, PassesPiecesAndToolProgressInOrder)
{
    WeatherAgents agents;
    // The first answer announces the temperature call before its arguments are complete; the
    // response that sums up the answer carries the complete call.
    agents.model
        ->answer(ModelResponse("Let me check.", {{"call-1", "getTemperature", {{"city", "Oslo"}}}, {"call-2", "getTime"}}),
                 {ModelStreamEvent::content("Let me "), ModelStreamEvent::content("check."),
                  ModelStreamEvent::toolCall({"call-1", "getTemperature"}), ModelStreamEvent::toolCall({"call-2", "getTime"}),
                  ModelStreamEvent::end()})
        .answer(ModelResponse("4 degrees at 10:00", {{"call-3", "getTime"}}),
                {ModelStreamEvent::content("4 degrees"), ModelStreamEvent::toolCall({"call-3", "getTime"}),
                 ModelStreamEvent::content(" at 10:00"), ModelStreamEvent::end()});
    std::vector<std::string> received;
    const RunResult result = AgentRunner::runStreamed(agents.triage, "weather in Oslo", Session{"ann"},
                                                      [&](const std::string& text) { received.push_back(text); });

    // Each tool is announced and answered before the next one starts, and the tool lines come
    // after the first answer's text. The final pieces arrive without " (checked)", as they are
    // passed on before the output guardrail has seen the whole answer.
    EXPECT_THAT(received, ElementsAre("Let me ", "check.", "\nExecuting tool: getTemperature...\n",
                                      "\nTool result: {\n  \"celsius\": 4\n}\n", "\nExecuting tool: getTime...\n",
                                      "\nTool result: 10:00\n", "4 degrees", " at 10:00"));
    // The second answer asks for call-3, yet the log has two entries: calls in the answer that
    // follows the tool round are not executed.
    EXPECT_THAT(agents.toolLog, ElementsAre(R"(getTemperature {"city":"Oslo"} for ann)", "getTime {} for ann"));

    // Two requests are expected, one for the question and one carrying the tool results. This is
    // fatal because both entries are indexed below.
    ASSERT_EQ(agents.model->calls().size(), 2u);
    const auto& first = agents.model->calls()[0];
    EXPECT_TRUE(first.streamed);
    // The system text is the weather agent's alone; triage's instructions do not appear after the
    // handoff.
    EXPECT_THAT(describe(first.messages), ElementsAre("system: You report the weather.", "user: weather in Oslo?"));
    EXPECT_EQ(first.settings.modelName, "weather-settings") << "the target agent's settings";
    EXPECT_EQ(first.settings.temperature, 0.3);
    EXPECT_EQ(first.tools.size(), 2u);
    // The expected second request also serves as the start of the final message list further down.
    const std::vector<std::string> secondRequest{
        "system: You report the weather.", "user: weather in Oslo?",
        R"(assistant: Let me check. {calls: call-1 getTemperature {"city":"Oslo"}; call-2 getTime {};})",
        "tool: [call-1] {\n  \"celsius\": 4\n}", "tool: [call-2] 10:00"};
    EXPECT_EQ(describe(agents.model->calls()[1].messages), secondRequest);

    // The assistant messages hold the answers as the model gave them; only finalOutput is guarded.
    EXPECT_EQ(result.finalOutput, "4 degrees at 10:00 (checked)");
    std::vector<std::string> expectedMessages = secondRequest;
    expectedMessages.push_back("assistant: 4 degrees at 10:00");
    EXPECT_EQ(describe(result.messages), expectedMessages);
}

TEST(AgentRunnerStreamed, CallsOnlyTheResponseReportsAreExecutedAfterTheAnnouncedOnes)
{
    WeatherAgents agents;
    // The stream announces c1 alone, while the response lists c2 before c1. The announced call
    // goes first with the arguments from the response, then c2 follows.
    agents.model->answer(ModelResponse("", {{"c2", "getTime"}, {"c1", "getTemperature", {{"city", "Bergen"}}}}),
                         {ModelStreamEvent::toolCall({"c1", "getTemperature"}), ModelStreamEvent::end()})
        .answer(ModelResponse("ok"));
    const RunResult result = AgentRunner::runStreamed(agents.triage, "weather", Session{"ann"}, {});
    EXPECT_THAT(agents.toolLog, ElementsAre(R"(getTemperature {"city":"Bergen"} for ann)", "getTime {} for ann"));
    // Index 2 follows the system and user messages. The calls are recorded in the order of
    // execution, c1 then c2, not in the order of the response.
    EXPECT_EQ(describe(result.messages[2]), R"(assistant:  {calls: c1 getTemperature {"city":"Bergen"}; c2 getTime {};})");
}

TEST(AgentRunnerStreamed, PlainTextAnswer)
{
    WeatherAgents agents;
    // The input "hi" has no handoff keyword, so triage answers itself. Its guardrail has no output
    // function, which is why the joined pieces "Hel", "lo" and "!" come out as plain "Hello!".
    agents.model->answerInPieces({"Hel", "lo", "!"});
    std::vector<std::string> received;
    const RunResult result = AgentRunner::runStreamed(agents.triage, "hi", Session{"ann"},
                                                      [&](const std::string& text) { received.push_back(text); });
    EXPECT_THAT(received, ElementsAre("Hel", "lo", "!"));
    EXPECT_EQ(result.finalOutput, "Hello!");
    EXPECT_THAT(describe(result.messages), ElementsAre("system: Route requests.", "user: hi?", "assistant: Hello!"));
}

TEST(AgentRunner, PlainRunUsesANewClientPerCall)
{
    WeatherAgents agents;
    std::atomic<int> made = 0;
    const auto model = std::make_shared<ScriptedModel>();
    // Registers over the fixture's entry for the same name. The factory counts its calls but hands
    // out one model each time, so the queue of answers carries on from the first run to the
    // second.
    ModelProvider::shared().registerModel(agents.modelName, [&made, model] {
        ++made;
        return model;
    });
    // The weather run uses up two answers, the tool call and "10:00"; the third is left for the
    // "hi" run.
    model->answerWithToolCalls({{"c1", "getTime"}}).answer(ModelResponse("10:00")).answer(ModelResponse("hello"));
    const RunResult weatherResult = AgentRunner::run(agents.triage, "weather now", Session{"bo"});
    EXPECT_EQ(weatherResult.finalOutput, "10:00 (checked)");
    EXPECT_EQ(made, 1) << "handoff targets share the client; the target's model name is not looked up";
    // Unlike in the streamed run, the last assistant message here holds the guarded text, with "
    // (checked)" included.
    EXPECT_THAT(describe(weatherResult.messages),
                ElementsAre("system: You report the weather.", "user: weather now?", "assistant:  {calls: c1 getTime {};}",
                            "tool: [c1] 10:00", "assistant: 10:00 (checked)"));
    EXPECT_EQ(AgentRunner::run(agents.triage, "hi", Session{"bo"}).finalOutput, "hello");
    EXPECT_EQ(made, 2);
}

// The runner's failure table, for the plain and the streamed run.
struct RunnerFailureCase {
    // Becomes part of the generated test name, so it must be unique in the table and free of
    // spaces and punctuation.
    const char* name;
    // Called on a fresh fixture just before the run, to queue answers or to plant the fault.
    std::function<void(WeatherAgents&)> arrange;
    RunnerError::Case plain;
    std::optional<RunError::Case> plainRunCase;  // the RunError inside runError
    // Kept apart from the plain case because a streamed run tends to name the fault directly where
    // the plain run wraps it in runError.
    RunnerError::Case streamed;
    std::vector<std::string> streamedTexts;  // what onContent received before the failure
};

// Test names, not bytes, in the test listing.
void PrintTo(const RunnerFailureCase& c, std::ostream* out)
{
    *out << c.name;
}


// The tuple pairs one table row with a flag that is true for the streamed run.
class RunnerFailure : public ::testing::TestWithParam<std::tuple<RunnerFailureCase, bool>> {};

TEST_P(RunnerFailure, MapsToTheTableError)
{
    const auto& [c, streamed] = GetParam();
    WeatherAgents agents;
    c.arrange(agents);
    std::vector<std::string> received;
    try {
        if (streamed)
            AgentRunner::runStreamed(agents.triage, "weather", Session{"ann"}, [&](const std::string& t) { received.push_back(t); });
        else
            AgentRunner::run(agents.triage, "weather", Session{"ann"});
        // FAIL records the failure and returns without throwing by default, so the handler below
        // does not swallow it. An exception of another type leaves the body and fails the test
        // too.
        FAIL() << "the run succeeded";
    } catch (const RunnerError& error) {
        if (streamed) {
            EXPECT_EQ(error.errorCase(), c.streamed) << error.what();
            // Text handed to the caller before the fault is not taken back, so the exact pieces
            // are compared.
            EXPECT_EQ(received, c.streamedTexts);
        } else {
            EXPECT_EQ(error.errorCase(), c.plain) << error.what();
            // Rows without a plainRunCase expect an error that is not runError, so there is no
            // RunError inside to look at.
            if (c.plainRunCase) {
                try {
                    // Rethrowing is how the type behind an exception_ptr is reached.
                    std::rethrow_exception(error.inner());
                } catch (const RunError& runError) {
                    EXPECT_EQ(runError.errorCase(), *c.plainRunCase) << runError.what();
                } catch (...) {
                    ADD_FAILURE() << "runError does not wrap a RunError";
                }
            }
        }
    }
}

// Builds the exception without throwing it, so that a scripted model can hold it until its turn
// comes.
std::exception_ptr networkDown()
{
    return std::make_exception_ptr(std::runtime_error("network down"));
}

// Shared by the rows whose run stops before any text is passed on.
const std::vector<std::string> noTexts;

// Combine crosses 12 rows with both flag values, giving 24 tests. In each row the order is name,
// arrangement, plain case, RunError inside it, streamed case and streamed texts.
INSTANTIATE_TEST_SUITE_P(
    Table, RunnerFailure,
    ::testing::Combine(
        ::testing::Values(
            RunnerFailureCase{"NoFactory", [](WeatherAgents& a) { a.triage->modelSettings().modelName = "never-registered"; },
                              RunnerError::Case::modelError, std::nullopt, RunnerError::Case::modelError, noTexts},
            RunnerFailureCase{"InputRejected", [](WeatherAgents& a) { a.weather->addGuardrail(InputLengthGuardrail(3)); },
                              RunnerError::Case::runError, RunError::Case::guardrailError, RunnerError::Case::guardrailError, noTexts},
            RunnerFailureCase{"OutputRejected",
                              [](WeatherAgents& a) {
                                  a.weather->addGuardrail(RegexContentGuardrail("rain", true));
                                  // Both pieces reach the caller before the complete answer "rain
                                  // later" is checked and rejected, hence the two texts in this
                                  // row.
                                  a.model->answerInPieces({"rain ", "later"});
                              },
                              RunnerError::Case::runError, RunError::Case::guardrailError, RunnerError::Case::guardrailError,
                              {"rain ", "later"}},
            RunnerFailureCase{"InputGuardrailCrashes",
                              [](WeatherAgents& a) {
                                  // A guardrail that throws something other than its own error on
                                  // input gives unknownError in both modes, without a RunError
                                  // around it.
                                  a.weather->addGuardrail(FunctionGuardrail([](const std::string&) -> std::string {
                                      throw std::runtime_error("checker broke");
                                  }));
                              },
                              RunnerError::Case::unknownError, std::nullopt, RunnerError::Case::unknownError, noTexts},
            RunnerFailureCase{"OutputGuardrailCrashes",
                              [](WeatherAgents& a) {
                                  // The same crash on the output side happens inside the run, so
                                  // the plain mode reports runError holding executionError, while
                                  // the streamed mode stays with unknownError.
                                  a.weather->addGuardrail(FunctionGuardrail({}, [](const std::string&) -> std::string {
                                      throw std::runtime_error("checker broke");
                                  }));
                                  a.model->answerInPieces({"sunny"});
                              },
                              RunnerError::Case::runError, RunError::Case::executionError, RunnerError::Case::unknownError,
                              {"sunny"}},
            RunnerFailureCase{"ToolMissing",
                              [](WeatherAgents& a) { a.model->answerWithToolCalls({{"c1", "getTime"}, {"c2", "getRain"}}); },
                              RunnerError::Case::runError, RunError::Case::toolNotFound, RunnerError::Case::toolNotFound,
                              {"\nExecuting tool: getTime...\n", "\nTool result: 10:00\n"}},
            RunnerFailureCase{"ToolFails",
                              [](WeatherAgents& a) {
                                  // The tool is announced before it is executed, so the caller
                                  // sees the "Executing" line but no result line.
                                  a.weather->addTool(failingTool("broken"));
                                  a.model->answerWithToolCalls({{"c1", "broken"}});
                              },
                              RunnerError::Case::runError, RunError::Case::toolExecutionError,
                              RunnerError::Case::toolExecutionError, {"\nExecuting tool: broken...\n"}},
            RunnerFailureCase{"ToolResultNotWritable",
                              [](WeatherAgents& a) {
                                  // The byte C3 opens a two-byte UTF-8 character that never gets
                                  // its second byte. The tool itself succeeds, but its result
                                  // cannot be written as JSON, and that counts as a failure of the
                                  // tool. The array matters because a plain string result is
                                  // passed on without JSON around it.
                                  a.weather->addTool(recordingTool("binary", JsonValue::array({std::string("\xc3")}), a.toolLog));
                                  a.model->answerWithToolCalls({{"c1", "binary"}});
                              },
                              RunnerError::Case::runError, RunError::Case::toolExecutionError,
                              RunnerError::Case::toolExecutionError, {"\nExecuting tool: binary...\n"}},
            RunnerFailureCase{"FirstModelCallFails", [](WeatherAgents& a) { a.model->fail(networkDown()); },
                              RunnerError::Case::runError, RunError::Case::executionError, RunnerError::Case::unknownError, noTexts},
            RunnerFailureCase{"SecondModelCallFails",
                              [](WeatherAgents& a) {
                                  // The second call delivers "par" and then breaks off, so the
                                  // caller has received the whole tool round plus a partial
                                  // answer.
                                  a.model->answerWithToolCalls({{"c1", "getTime"}}).fail(networkDown(), {ModelStreamEvent::content("par")});
                              },
                              RunnerError::Case::runError, RunError::Case::executionError, RunnerError::Case::unknownError,
                              {"\nExecuting tool: getTime...\n", "\nTool result: 10:00\n", "par"}},
            RunnerFailureCase{"HandoffCycle",
                              [](WeatherAgents& a) { a.weather->addHandoff(Handoff<Session>(a.triage, {"weather"})); },
                              RunnerError::Case::runError, RunError::Case::handoffLimitExceeded,
                              RunnerError::Case::handoffLimitExceeded, noTexts},
            RunnerFailureCase{"FactoryCallsBackIntoTheRegistry",
                              [](WeatherAgents& a) {
                                  // While the registry is running this factory, the factory asks
                                  // the registry for a name this file does not register. The run
                                  // has to end with a modelError instead of hanging.
                                  ModelProvider::shared().registerModel(a.modelName, [] {
                                      return ModelProvider::shared().getModel("anything");
                                  });
                              },
                              RunnerError::Case::modelError, std::nullopt, RunnerError::Case::modelError, noTexts}),
        ::testing::Bool()),
    [](const auto& info) {
        // Yields names such as "ToolFailsStreamed" and "ToolFailsPlain", built from letters alone
        // as the test framework requires.
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "Streamed" : "Plain");
    });

TEST(AgentRunner, ModelErrorCarriesTheMissingName)
{
    // The mixed case is deliberate: the error has to report the name exactly as the agent's
    // settings spell it.
    const auto agent = Agent<Session>::create("a", "", {}, {}, {}, settingsFor("Never-Registered-Model"));
    for (bool streamed : {false, true}) {
        int contentCalls = 0;
        try {
            if (streamed)
                AgentRunner::runStreamed(agent, "x", Session{}, [&](const std::string&) { ++contentCalls; });
            else
                AgentRunner::run(agent, "x", Session{});
            FAIL() << "ran without a model";
        } catch (const RunnerError& error) {
            // Fatal, since the next lines read through this pointer.
            ASSERT_NE(error.modelProviderError(), nullptr);
            EXPECT_EQ(error.modelProviderError()->errorCase(), ModelProviderError::Case::modelNotFound);
            EXPECT_EQ(error.modelProviderError()->modelName(), "Never-Registered-Model");
        }
        EXPECT_EQ(contentCalls, 0);
    }
}

TEST(AgentRunner, StreamedErrorsCarryTheirDetails)
{
    WeatherAgents agents;
    agents.weather->addTool(failingTool("broken"));
    // One answer for each of the first two runs. The first run stops at the broken tool without
    // asking the model again, so the second answer is still queued when the next run starts.
    agents.model->answerWithToolCalls({{"c1", "broken"}}).answerWithToolCalls({{"c2", "missing"}});
    const auto noContent = [](const std::string&) {};
    try {
        AgentRunner::runStreamed(agents.triage, "weather", Session{}, noContent);
        FAIL();
    } catch (const RunnerError& error) {
        EXPECT_EQ(error.toolName(), "broken");
        // The exception thrown by the tool is kept as it was, not just its text.
        EXPECT_THROW(std::rethrow_exception(error.inner()), std::runtime_error);
    }
    try {
        AgentRunner::runStreamed(agents.triage, "weather", Session{}, noContent);
        FAIL();
    } catch (const RunnerError& error) {
        EXPECT_EQ(error.text(), "Tool missing not found");
    }
    // Added last because it would stop the two runs above as well. "weather" is longer than 2
    // characters, so the third run fails before it needs an answer from the model.
    agents.weather->addGuardrail(InputLengthGuardrail(2));
    try {
        AgentRunner::runStreamed(agents.triage, "weather", Session{}, noContent);
        FAIL();
    } catch (const RunnerError& error) {
        ASSERT_NE(error.guardrailError(), nullptr);
        EXPECT_EQ(error.guardrailError()->reason(), "Input is too long. Maximum length is 2 characters.");
    }
}

}  // namespace

namespace {

TEST(AgentRunner, OneAgentRunsOnSeveralThreadsAtOnce)
{
    const std::string modelName = uniqueModelName();
    // Each run gets its own model and so its own two answers; a shared script would be used up in
    // whatever order the threads came along.
    ModelProvider::shared().registerModel(modelName, [] {
        auto model = std::make_shared<ScriptedModel>();
        model->answerWithToolCalls({{"c1", "whoAmI"}}).answer(ModelResponse("done"));
        return model;
    });
    const auto agent = Agent<Session>::create("a", "", {}, {}, {}, settingsFor(modelName));
    // Echoing the session's user makes any mix-up between concurrent runs visible in the tool
    // message.
    agent->addTool(Tool<Session>("whoAmI", "", {}, [](const JsonDictionary&, const Session& session) { return JsonValue(session.user); }));
    std::vector<std::thread> threads;
    std::atomic<int> correct = 0;
    for (int t = 0; t < 8; ++t) {
        // The thread number is copied because the loop goes on changing it. The other locals are
        // used by reference, which holds because all threads are joined before the test ends.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                const std::string user = "user-" + std::to_string(t) + "-" + std::to_string(i);
                // Odd rounds run plain and even ones streamed, so both modes overlap on the one
                // agent.
                const RunResult result = (i % 2) ? AgentRunner::run(agent, "who?", Session{user})
                                                 : AgentRunner::runStreamed(agent, "who?", Session{user}, [](const std::string&) {});
                // The five messages are system, user, assistant with the call, tool result and
                // final assistant, which puts the tool result at index 3.
                if (result.messages.size() == 5 && describe(result.messages[3]) == "tool: [c1] " + user)
                    ++correct;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // 8 threads with 50 rounds each make 400. The count is read after the joins, so no thread is
    // still adding to it.
    EXPECT_EQ(correct, 400);
}

}  // namespace

namespace {

TEST(AgentRunner, MissingPiecesGiveClearErrors)
{
    // The null is given a full type so that the Session parameter can be deduced. Missing pieces
    // are reported as invalid_argument directly, not wrapped in a RunnerError.
    EXPECT_THROW(AgentRunner::run(std::shared_ptr<Agent<Session>>(), "x", Session{}), std::invalid_argument);
    EXPECT_THROW(agent_sdk::Run<Session>::create(nullptr, "x", Session{}, std::make_shared<ScriptedModel>()), std::invalid_argument);
    EXPECT_THROW(agent_sdk::Run<Session>::create(Agent<Session>::create("a", ""), "x", Session{}, nullptr), std::invalid_argument);

    const std::string modelName = uniqueModelName();
    // The name is registered, so the lookup itself succeeds, but the factory returns an empty
    // handle. That is why the error below is unknownError and not modelError.
    ModelProvider::shared().registerModel(modelName, [] { return ModelHandle(); });
    const auto agent = Agent<Session>::create("a", "", {}, {}, {}, settingsFor(modelName));
    try {
        AgentRunner::runStreamed(agent, "x", Session{}, [](const std::string&) {});
        FAIL() << "ran without a model client";
    } catch (const RunnerError& error) {
        EXPECT_EQ(error.errorCase(), RunnerError::Case::unknownError);
        EXPECT_THROW(std::rethrow_exception(error.inner()), std::logic_error);
    }
}

TEST(AgentRunner, AnEmptyContentHandlerDiscardsTheText)
{
    WeatherAgents agents;
    // Both kinds of output, tool progress and answer pieces, occur in this run. Calling an empty
    // std::function throws bad_function_call, so the runner has to check the handler before each
    // use.
    agents.model->answerWithToolCalls({{"c1", "getTime"}}).answerInPieces({"10", ":00"});
    EXPECT_EQ(AgentRunner::runStreamed(agents.triage, "weather", Session{}, {}).finalOutput, "10:00 (checked)");
}

}  // namespace
