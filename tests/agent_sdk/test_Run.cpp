/*
 * Drives agent runs from input to final output against a scripted model and checks what the model
 * was sent, which tools ran and what the run kept. Input passes the guardrails first, then may be
 * handed to another agent; otherwise the model is asked, its tool calls are executed and it is
 * asked a second time. Scripted answers are used up in order, so each test queues them before
 * performing the run. The weather fixture covers the successful paths and limits, and a table of
 * failures pins the error, state and messages left at each stage.
 */
#include "ScriptedModel.h"
#include "TestAgents.h"

#include <agent_sdk/InputLengthGuardrail.h>
#include <agent_sdk/RegexContentGuardrail.h>
#include <agent_sdk/Run.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

using namespace agent_sdk;
using namespace agent_sdk::testing;
using ::testing::ElementsAre;

namespace {

using RunType = Run<Session>;

// Strips spaces only, not tabs or line ends. For "  a b " first is 2 and last is 4, so three
// characters remain; text of spaces alone has no first position and becomes empty.
std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(' ');
    const auto last = text.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

std::vector<std::string> toolNames(const std::vector<ToolDefinition>& definitions)
{
    std::vector<std::string> names;
    for (const auto& definition : definitions)
        names.push_back(definition.name());
    return names;
}

// A triage agent with two guardrails hands weather questions to a weather agent with two tools
// and its own guardrails; the model asks for both tools in one answer.
class WeatherRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Built before the triage agent, whose handoff needs it as the target.
        weather = Agent<Session>::create("weather", "You report the weather.", {}, {}, {}, settingsFor("weather-model", 0.1));
        // The function guardrail has no input part and marks the output, so " (checked)" shows
        // that a final answer went through it. Input without digits, such as "weather?", still
        // passes this agent, while each final answer scripted for it contains a digit.
        weather->addTool(recordingTool("getTemperature", JsonValue{{"celsius", 4}, {"city", "Oslo"}}, toolLog))
            ->addTool(recordingTool("getTime", "10:00", toolLog))
            ->addGuardrail(FunctionGuardrail({}, [](const std::string& text) { return text + " (checked)"; }))
            ->addGuardrail(RegexContentGuardrail("\\d", false))
            ->addGuardrail(InputLengthGuardrail(100));
        // Trimming comes first in the chain, and the target receives the trimmed text. The keyword
        // "Weather" also matches the lower-case "weather" in the input.
        triage = Agent<Session>::create("triage", "Route requests.", {}, {}, {}, settingsFor("triage-model"));
        triage->addGuardrail(FunctionGuardrail(trimmed))
            ->addGuardrail(InputLengthGuardrail(100))
            ->addHandoff(Handoff<Session>(weather, {"Weather"}))
            ->addHandoff(Handoff<Session>(Agent<Session>::create("fallback", ""), [this](const std::string&, const Session&) {
                // Would accept any input, so a count of 0 proves that the search ended at the
                // earlier handoff and not that this one declined.
                ++laterFilterAsked;
                return true;
            }));
    }

    // The tools write here while a run executes. It is declared before the agents so that it is
    // destroyed after them.
    std::vector<std::string> toolLog;
    int laterFilterAsked = 0;
    std::shared_ptr<Agent<Session>> weather;
    std::shared_ptr<Agent<Session>> triage;
    // GoogleTest builds a new fixture for each test, so no scripted answer or recorded call
    // carries over.
    std::shared_ptr<ScriptedModel> model = std::make_shared<ScriptedModel>();
};

TEST_F(WeatherRun, FollowsTheConversationMessageByMessage)
{
    // One answer with two calls, then the text that ends the run: two model calls in all. The
    // second call gives no parameters and is logged as {}.
    model->answerWithToolCalls({{"call-1", "getTemperature", {{"city", "Oslo"}}}, {"call-2", "getTime"}})
        .answer(ModelResponse("It is 4 degrees at 10:00."));
    // The surrounding spaces show later whether the guarded text or the raw input was passed on.
    const auto run = RunType::create(triage, "   How is the weather in Oslo?  ", Session{"ann"}, model);
    EXPECT_EQ(run->state(), RunType::State::notStarted);
    // The user message is added only during perform(), after the input guardrails have accepted
    // the text.
    EXPECT_THAT(describe(run->messages()), ElementsAre("system: Route requests."));

    const RunResult result = run->perform();

    // The handoff target ran on the guarded input; the first handoff's yes stopped the search.
    EXPECT_EQ(laterFilterAsked, 0);
    // Must stop the test on a mismatch, because the calls are indexed below.
    ASSERT_EQ(model->calls().size(), 2u);
    const auto& first = model->calls()[0];
    EXPECT_THAT(describe(first.messages),
                ElementsAre("system: You report the weather.", "user: How is the weather in Oslo?"));
    // Model name and temperature come from the target agent, not from the agent the run was
    // created with.
    EXPECT_EQ(first.settings.modelName, "weather-model");
    EXPECT_EQ(first.settings.temperature, 0.1);
    EXPECT_THAT(toolNames(first.tools), ElementsAre("getTemperature", "getTime"));
    EXPECT_EQ(first.tools[0].parametersSchema()["properties"]["city"]["type"], "string");

    // Both tools ran in the order of the calls, with the call's parameters and the run's context.
    EXPECT_THAT(toolLog, ElementsAre(R"(getTemperature {"city":"Oslo"} for ann)", "getTime {} for ann"));

    // An object result is sent as JSON indented by two spaces, with its keys in sorted order. The
    // text result "10:00" is sent without quotes.
    const std::string temperatureJson = "{\n  \"celsius\": 4,\n  \"city\": \"Oslo\"\n}";
    // The second request repeats the whole conversation: the assistant message with both calls
    // comes before the tool messages, and each of those carries the id of the call it answers.
    EXPECT_THAT(describe(model->calls()[1].messages),
                ElementsAre("system: You report the weather.", "user: How is the weather in Oslo?",
                            R"(assistant:  {calls: call-1 getTemperature {"city":"Oslo"}; call-2 getTime {};})",
                            "tool: [call-1] " + temperatureJson, "tool: [call-2] 10:00"));
    EXPECT_FALSE(model->calls()[1].streamed);

    // Only the final answer gets the mark; the assistant message that asked for the tools is
    // stored as it came.
    EXPECT_EQ(result.finalOutput, "It is 4 degrees at 10:00. (checked)");
    // The history ends with the guarded text, so it agrees with finalOutput and not with the
    // model's raw answer.
    EXPECT_THAT(describe(result.messages),
                ElementsAre("system: You report the weather.", "user: How is the weather in Oslo?",
                            R"(assistant:  {calls: call-1 getTemperature {"city":"Oslo"}; call-2 getTime {};})",
                            "tool: [call-1] " + temperatureJson, "tool: [call-2] 10:00",
                            "assistant: It is 4 degrees at 10:00. (checked)"));

    // The delegating run kept its system message only and ended with its target.
    EXPECT_THAT(describe(run->messages()), ElementsAre("system: Route requests."));
    EXPECT_EQ(run->state(), RunType::State::completed);
}

TEST_F(WeatherRun, WithoutHandoffOrToolsItIsSystemUserAssistant)
{
    model->answer(ModelResponse("Ask me about the weather."));
    // Empty instructions still produce a system message, which is why "system: " is expected
    // below.
    const auto agent = Agent<Session>::create("plain", "", {}, {}, {}, settingsFor("m"));
    // With an input function alone, the answer passes through unchanged.
    agent->addGuardrail(FunctionGuardrail(trimmed));
    const auto plainRun = RunType::create(agent, " hello ", Session{"ann"}, model);
    const RunResult result = plainRun->perform();
    EXPECT_THAT(describe(result.messages), ElementsAre("system: ", "user: hello", "assistant: Ask me about the weather."));
    EXPECT_THAT(describe(model->calls()[0].messages), ElementsAre("system: ", "user: hello"));
    EXPECT_TRUE(model->calls()[0].tools.empty());
    EXPECT_EQ(plainRun->state(), RunType::State::completed);
}

TEST_F(WeatherRun, SecondPerformFailsAndChangesNothing)
{
    model->answer(ModelResponse("Sunny, 20 degrees."));
    const auto run = RunType::create(weather, "weather?", Session{"ann"}, model);
    run->perform();
    // A copy of the described messages, taken before the second attempt, to compare with
    // afterwards.
    const auto messagesBefore = describe(run->messages());
    try {
        run->perform();
        FAIL() << "performed twice";
    } catch (const RunError& error) {
        // The second attempt is refused before the model is asked: the state stays completed, not
        // failed, and the call count stays 1.
        EXPECT_EQ(error.errorCase(), RunError::Case::invalidState);
        EXPECT_EQ(error.text(), "Run has already been started");
    }
    EXPECT_EQ(run->state(), RunType::State::completed);
    EXPECT_EQ(describe(run->messages()), messagesBefore);
    EXPECT_EQ(model->calls().size(), 1u);
}

TEST_F(WeatherRun, SecondAnswerToolCallsAreNotExecuted)
{
    // The second answer holds both text and a tool call. A run makes one round of tools, so the
    // text becomes the output and the call is dropped.
    model->answerWithToolCalls({{"c1", "getTime"}}).answerWithToolCalls({{"c2", "getTemperature"}}, "At 10:00 it is 4.");
    const RunResult result = RunType::create(weather, "time?", Session{"ann"}, model)->perform();
    EXPECT_THAT(toolLog, ElementsAre("getTime {} for ann"));
    EXPECT_EQ(result.finalOutput, "At 10:00 it is 4. (checked)");
    EXPECT_EQ(model->calls().size(), 2u);
    // A stored call without a result would leave the history incomplete, so the last message keeps
    // its text only.
    EXPECT_TRUE(result.messages.back().toolCalls().empty());
}

TEST_F(WeatherRun, ScalarAndTextResultsAreSentAsText)
{
    const auto agent = Agent<Session>::create("calc", "", {}, {}, {}, settingsFor("m"));
    agent->addTool(recordingTool("number", 42, toolLog))
        ->addTool(recordingTool("text", "verbatim \"quoted\"", toolLog))
        ->addTool(recordingTool("list", JsonValue::array({1, "two"}), toolLog))
        ->addTool(recordingTool("nothing", nullptr, toolLog));
    const auto run = RunType::create(agent, "go", Session{}, model);
    // Called without perform(), so no model answer is needed. The pairs hold call id and text in
    // the order of the calls: a string stays verbatim with its own quotes, a number or null
    // becomes its JSON text, and an array is indented.
    const auto results = run->executeToolCalls({{"a", "number"}, {"b", "text"}, {"c", "list"}, {"d", "nothing"}});
    EXPECT_THAT(results, ElementsAre(std::pair<std::string, std::string>{"a", "42"},
                                     std::pair<std::string, std::string>{"b", "verbatim \"quoted\""},
                                     std::pair<std::string, std::string>{"c", "[\n  1,\n  \"two\"\n]"},
                                     std::pair<std::string, std::string>{"d", "null"}));
}

TEST_F(WeatherRun, DuplicateToolNamesUseTheFirstTool)
{
    const auto agent = Agent<Session>::create("dup", "", {}, {}, {}, settingsFor("m"));
    agent->addTool(recordingTool("lookup", "first", toolLog))->addTool(recordingTool("lookup", "second", toolLog));
    model->answerWithToolCalls({{"c1", "lookup"}}).answer(ModelResponse("done 1"));
    const RunResult result = RunType::create(agent, "go", Session{}, model)->perform();
    // Index 3 is the tool message, after the system, user and assistant messages.
    EXPECT_EQ(describe(result.messages[3]), "tool: [c1] first");
    EXPECT_THAT(toolNames(model->calls()[0].tools), ElementsAre("lookup")) << "the model is told of one tool per name";
}

TEST_F(WeatherRun, HandoffCycleStopsAtTheDepthLimit)
{
    const auto ping = Agent<Session>::create("ping", "", {}, {}, {}, settingsFor("m"));
    const auto pong = Agent<Session>::create("pong", "", {}, {}, {}, settingsFor("m"));
    int handoffsAsked = 0;
    // The counter makes this filter true each time, so ping always hands over and each of its
    // turns is counted.
    ping->addHandoff(Handoff<Session>(pong, [&](const std::string&, const Session&) { return ++handoffsAsked > 0; }));
    // The input contains "loop", so pong hands back each time and closes the cycle.
    pong->addHandoff(Handoff<Session>(ping, {"loop"}));
    const auto run = RunType::create(ping, "loop forever", Session{}, model);
    try {
        run->perform();
        FAIL() << "a handoff cycle completed";
    } catch (const RunError& error) {
        EXPECT_EQ(error.errorCase(), RunError::Case::handoffLimitExceeded);
        EXPECT_EQ(error.text(), "Handoff chain is longer than " + std::to_string(maxHandoffDepth) + " handoffs");
    }
    // Ping has the even depths, and the filter is asked once more at the limit itself. With a
    // limit of 4 it is asked at depths 0, 2 and 4, which is (4 + 2) / 2 = 3; with 3 it is asked at
    // 0 and 2, and 5 / 2 rounds down to 2.
    EXPECT_EQ(handoffsAsked, (maxHandoffDepth + 2) / 2);
    EXPECT_EQ(run->state(), RunType::State::failed);
    // The limit is reached while agents are being chosen, before any model request.
    EXPECT_TRUE(model->calls().empty());

    // A chain exactly as long as the limit still runs.
    std::shared_ptr<Agent<Session>> head = Agent<Session>::create("end", "Last.", {}, {}, {}, settingsFor("m"));
    // Built from the end backwards: each new agent hands to the previous head, so the loop adds
    // exactly maxHandoffDepth handoffs.
    for (int i = 0; i < maxHandoffDepth; ++i) {
        const auto next = Agent<Session>::create("hop", "", {}, {}, {}, settingsFor("m"));
        next->addHandoff(Handoff<Session>(head, {"go"}));
        head = next;
    }
    model->answer(ModelResponse("arrived"));
    EXPECT_EQ(RunType::create(head, "go", Session{}, model)->perform().finalOutput, "arrived");
    // The agents passed on the way add nothing to the conversation; only the last one's system
    // message is sent.
    EXPECT_THAT(describe(model->calls()[0].messages), ElementsAre("system: Last.", "user: go"));
}

// The failure table: error, state and messages afterwards.
struct FailureCase {
    const char* name;
    // Prepares agent and model before the run is created; the log is for tools that record their
    // calls.
    std::function<void(Agent<Session>&, ScriptedModel&, std::vector<std::string>& toolLog)> arrange;
    RunError::Case errorCase;  // ignored when passedUnchanged
    // True when the guardrail's own exception must leave perform() with its type kept, not wrapped
    // in a RunError.
    bool passedUnchanged;
    // The history expected after the failure, which shows how far the run got.
    std::vector<std::string> messages;
};

// Test names, not bytes, in the test listing.
void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << c.name;
}


class RunFailure : public ::testing::TestWithParam<FailureCase> {};

std::exception_ptr networkDown()
{
    // Kept as a pointer so that the scripted model can raise it when its turn comes, not while the
    // case is arranged.
    return std::make_exception_ptr(std::runtime_error("network down"));
}

TEST_P(RunFailure, EndsFailedWithTheTableError)
{
    const FailureCase& c = GetParam();
    std::vector<std::string> toolLog;
    const auto agent = Agent<Session>::create("a", "Sys.", {}, {}, {}, settingsFor("m"));
    ScriptedModel model;
    c.arrange(*agent, model, toolLog);
    // The model lives on the stack, so the deleter does nothing. It is declared before the handle
    // and the run and therefore outlives both.
    const auto modelHandle = std::shared_ptr<ScriptedModel>(&model, [](ScriptedModel*) {});
    const auto run = RunType::create(agent, "input", Session{"ann"}, modelHandle);
    try {
        run->perform();
        FAIL() << "the run succeeded";
    } catch (const RunError& error) {
        // Handlers are tried in order, so a RunError ends up here and the next handler gets other
        // runtime errors. An exception of any further type escapes and fails the test.
        EXPECT_FALSE(c.passedUnchanged) << error.what();
        EXPECT_EQ(error.errorCase(), c.errorCase) << error.what();
    } catch (const std::runtime_error& error) {
        EXPECT_TRUE(c.passedUnchanged) << error.what();
        EXPECT_STREQ(error.what(), "guardrail crashed");
    }
    // The state must be failed even when the exception passes through unwrapped.
    EXPECT_EQ(run->state(), RunType::State::failed);
    EXPECT_EQ(describe(run->messages()), c.messages);
}

// Left when the run ends before the user message is added: a rejected or crashed input guardrail,
// or a failed handoff target.
const std::vector<std::string> afterS{"system: Sys."};
// Left when the input was accepted but no later step was completed.
const std::vector<std::string> afterSU{"system: Sys.", "user: input"};

// Rows follow the order of a run. "input" has five characters, so length limits of 2 and 1 both
// reject it. When a tool call fails, neither the assistant message nor earlier results are kept,
// even if another tool has already run. Once all results are in, they stay, as the failing second
// model call shows. An answer stopped by an output guardrail is not added.
INSTANTIATE_TEST_SUITE_P(
    Table, RunFailure,
    ::testing::Values(
        FailureCase{"InputGuardrailRejects",
                    [](auto& agent, auto&, auto&) { agent.addGuardrail(InputLengthGuardrail(2)); },
                    RunError::Case::guardrailError, false, afterS},
        FailureCase{"InputGuardrailCrashes",
                    [](auto& agent, auto&, auto&) {
                        // The return type is spelled out because a body that only throws would be
                        // deduced as void and would not fit the guardrail's function type.
                        agent.addGuardrail(FunctionGuardrail([](const std::string&) -> std::string {
                            throw std::runtime_error("guardrail crashed");
                        }));
                    },
                    RunError::Case::guardrailError, true, afterS},
        FailureCase{"HandoffTargetFails",
                    [](auto& agent, auto&, auto&) {
                        const auto target = Agent<Session>::create("t", "Target.");
                        target->addGuardrail(InputLengthGuardrail(1));
                        // "in" occurs in "input", so the target is chosen. Its guardrail error
                        // reaches the outer run with the same case, and that run also ends as
                        // failed.
                        agent.addHandoff(Handoff<Session>(target, {"in"}));
                    },
                    RunError::Case::guardrailError, false, afterS},
        FailureCase{"FirstModelCallFails", [](auto&, auto& model, auto&) { model.fail(networkDown()); },
                    RunError::Case::executionError, false, afterSU},
        FailureCase{"ToolMissing",
                    [](auto& agent, auto& model, auto& log) {
                        agent.addTool(recordingTool("present", "ok", log));
                        // The first call can be served, so the run fails at the second one and the
                        // finished result is discarded.
                        model.answerWithToolCalls({{"c1", "present"}, {"c2", "absent"}});
                    },
                    RunError::Case::toolNotFound, false, afterSU},
        FailureCase{"ToolFails",
                    [](auto& agent, auto& model, auto&) {
                        agent.addTool(failingTool("broken"));
                        model.answerWithToolCalls({{"c1", "broken"}});
                    },
                    RunError::Case::toolExecutionError, false, afterSU},
        FailureCase{"ToolResultNotWritable",
                    [](auto& agent, auto& model, auto& log) {
                        // A lone 0xFF byte is not valid UTF-8, so the JSON library throws when the
                        // result is written as text. The tool itself returned normally.
                        agent.addTool(recordingTool("binary", JsonValue{{"bytes", std::string("\xff")}}, log));
                        model.answerWithToolCalls({{"c1", "binary"}});
                    },
                    RunError::Case::toolExecutionError, false, afterSU},
        FailureCase{"SecondModelCallFails",
                    [](auto& agent, auto& model, auto& log) {
                        agent.addTool(recordingTool("t", "r", log));
                        // The first answer carries text beside its call, and both must appear in
                        // the stored assistant message.
                        model.answerWithToolCalls({{"c1", "t"}}, "thinking").fail(networkDown());
                    },
                    RunError::Case::executionError, false,
                    {"system: Sys.", "user: input", "assistant: thinking {calls: c1 t {};}", "tool: [c1] r"}},
        FailureCase{"OutputGuardrailRejects",
                    [](auto& agent, auto& model, auto&) {
                        // With true, a match of the pattern rejects the text; "input" does not
                        // match, so the run gets as far as the answer.
                        agent.addGuardrail(RegexContentGuardrail("secret", true));
                        model.answer(ModelResponse("the secret is out"));
                    },
                    RunError::Case::guardrailError, false, afterSU},
        FailureCase{"OutputGuardrailCrashes",
                    [](auto& agent, auto& model, auto&) {
                        agent.addGuardrail(FunctionGuardrail({}, [](const std::string&) -> std::string {
                            // Unlike the crash in an input guardrail, one on the output is
                            // reported as an executionError.
                            throw std::logic_error("checker broke");
                        }));
                        model.answer(ModelResponse("fine"));
                    },
                    RunError::Case::executionError, false, afterSU}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RunErrors, CarryTheirCaseDetails)
{
    std::vector<std::string> log;
    const auto agent = Agent<Session>::create("a", "", {}, {}, {}, settingsFor("m"));
    agent->addTool(recordingTool("present", "ok", log))->addTool(failingTool("broken"));
    // One model serves all three runs. Each of the first two uses up the single answer queued for
    // it, and the last fails before the model is asked.
    const auto model = std::make_shared<ScriptedModel>();
    model->answerWithToolCalls({{"c1", "present"}, {"c2", "absent"}});
    try {
        RunType::create(agent, "x", Session{}, model)->perform();
        FAIL() << "the run succeeded";
    } catch (const RunError& error) {
        EXPECT_EQ(error.text(), "Tool absent not found");
        // Calls are looked up one at a time as they are executed, not all checked beforehand.
        EXPECT_EQ(log.size(), 1u) << "the tool before the missing one ran";
    }
    model->answerWithToolCalls({{"c1", "broken"}});
    try {
        RunType::create(agent, "x", Session{}, model)->perform();
        FAIL() << "the run succeeded";
    } catch (const RunError& error) {
        EXPECT_EQ(error.toolName(), "broken");
        // The tool's original exception stays reachable through the error with its type intact.
        EXPECT_THROW(std::rethrow_exception(error.inner()), std::runtime_error);
    }
    // Added last because a limit of 0 rejects even "x" and would stop the earlier runs before
    // their tools.
    agent->addGuardrail(InputLengthGuardrail(0));
    try {
        RunType::create(agent, "x", Session{}, model)->perform();
        FAIL() << "the run succeeded";
    } catch (const RunError& error) {
        // Must stop the test on null, since the pointer is dereferenced next.
        ASSERT_NE(error.guardrailError(), nullptr);
        EXPECT_EQ(error.guardrailError()->errorCase(), GuardrailError::Case::invalidInput);
        EXPECT_EQ(error.guardrailError()->reason(), "Input is too long. Maximum length is 0 characters.");
    }
}

}  // namespace
