/*
 * Checks the model registry and the plain values that pass to and from a model: roles, messages,
 * responses and settings. The registry tests that register names each build a registry of their
 * own, so nothing registered in one test is visible in another. Their factories count their runs
 * in a counter owned by the test, hand out a ScriptedModel, or call back into a registry, and the
 * assertions look at which factory ran, how often, and with what error. The settings tests compare
 * against a sample built afresh by each call, so a change that leaks into a supposedly untouched
 * object shows up.
 */
#include "ModelProviderTestAccess.h"
#include "ScriptedModel.h"

#include <agent_sdk/ModelProvider.h>
#include <agent_sdk/ModelSettings.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <type_traits>
#include <vector>

using namespace agent_sdk;
using agent_sdk::testing::ScriptedModel;

namespace {

// The returned factory holds a reference to calls, so the counter must still exist whenever the
// factory is run. It counts runs, not registrations.
ModelProvider::Factory countingFactory(std::atomic<int>& calls)
{
    return [&calls] {
        ++calls;
        return std::make_shared<ScriptedModel>();
    };
}

TEST(ModelProvider, ReregisteringANameKeepsOnlyTheSecondFactory)
{
    // The registry lives as long as freshRegistry does; the reference below only gives it a
    // shorter use.
    const auto freshRegistry = ModelProviderTestAccess::makeRegistry();
    ModelProvider& registry = *freshRegistry;
    std::atomic<int> first = 0;
    std::atomic<int> second = 0;
    registry.registerModel("gpt-4", countingFactory(first));
    registry.registerModel("gpt-4", countingFactory(second));
    // One lookup after two registrations must give 0 and 1. If registering a name ran its factory,
    // first would already be 1 and second would end at 2.
    registry.getModel("gpt-4");
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST(ModelProvider, EveryLookupRunsTheFactoryAgain)
{
    const auto freshRegistry = ModelProviderTestAccess::makeRegistry();
    ModelProvider& registry = *freshRegistry;
    std::atomic<int> calls = 0;
    registry.registerModel("gpt-4", countingFactory(calls));
    const ModelHandle a = registry.getModel("gpt-4");
    const ModelHandle b = registry.getModel("gpt-4");
    EXPECT_EQ(calls, 2);
    // Both handles are still held here, so unequal handles mean two separate models. Had the first
    // been released, its address could have been used again.
    EXPECT_NE(a, b);
}

TEST(ModelProvider, UnknownNamesFailWithTheNameAskedFor)
{
    const auto freshRegistry = ModelProviderTestAccess::makeRegistry();
    ModelProvider& registry = *freshRegistry;
    // Nothing is registered yet, so even the ordinary name is unknown. The name with a leading
    // space must come back in the error with the space still there.
    for (const std::string name : {"gpt-4", "", " gpt-4"}) {
        try {
            registry.getModel(name);
            FAIL() << "a fresh registry found " << name;
        } catch (const ModelProviderError& error) {
            EXPECT_EQ(error.errorCase(), ModelProviderError::Case::modelNotFound);
            EXPECT_EQ(error.modelName(), name);
        }
    }
    std::atomic<int> calls = 0;
    registry.registerModel("gpt-4", countingFactory(calls));
    try {
        // Only the lower-case name is registered. The counter staying at 0 shows that the failed
        // lookup did not run that factory on the way.
        registry.getModel("GPT-4");
        FAIL() << "lookup ignored letter case";
    } catch (const ModelProviderError& error) {
        EXPECT_EQ(error.modelName(), "GPT-4");
    }
    EXPECT_EQ(calls, 0);
}

TEST(ModelProvider, AFactoryCallingBackIntoTheRegistryGetsAnErrorNotADeadlock)
{
    const auto freshRegistry = ModelProviderTestAccess::makeRegistry();
    ModelProvider& registry = *freshRegistry;
    registry.registerModel("inner", [] { return std::make_shared<ScriptedModel>(); });
    // The two kinds of calling back are covered separately: this factory looks a name up while it
    // is being run, and the next one registers a name.
    registry.registerModel("outer", [&registry] { return registry.getModel("inner"); });
    registry.registerModel("registering", [&registry] {
        registry.registerModel("late", [] { return std::make_shared<ScriptedModel>(); });
        return std::make_shared<ScriptedModel>();
    });
    for (const std::string name : {"outer", "registering"}) {
        try {
            registry.getModel(name);
            FAIL() << name << " called back into the registry without an error";
        } catch (const ModelProviderError& error) {
            // The error raised by the nested call has to reach the caller of the outer lookup with
            // its own case, not as a model that was not found.
            EXPECT_EQ(error.errorCase(), ModelProviderError::Case::calledFromFactory);
        }
    }
    // The registry is usable afterwards, and a factory may use another registry.
    EXPECT_NE(registry.getModel("inner"), nullptr);
    const auto otherRegistry = ModelProviderTestAccess::makeRegistry();
    ModelProvider& other = *otherRegistry;
    // The factory runs for one registry and looks up in another, so the ban on calling back
    // belongs to the registry whose factory is running, not to the whole thread.
    other.registerModel("via-other", [&registry] { return registry.getModel("inner"); });
    EXPECT_NE(other.getModel("via-other"), nullptr);
}

TEST(ModelProvider, ConcurrentRegistrationsAndLookupsAllLand)
{
    const auto freshRegistry = ModelProviderTestAccess::makeRegistry();
    ModelProvider& registry = *freshRegistry;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The thread number is captured by value because the loop goes on changing t while the
        // threads run. It makes the 8 x 200 = 1600 names distinct, so each thread must find its
        // own name whatever the others do meanwhile.
        threads.emplace_back([&registry, t] {
            for (int i = 0; i < 200; ++i) {
                const std::string name = "m" + std::to_string(t) + "-" + std::to_string(i);
                registry.registerModel(name, [] { return std::make_shared<ScriptedModel>(); });
                EXPECT_NE(registry.getModel(name), nullptr);
            }
        });
    }
    // The threads use the registry by reference, so they must all have ended before the test
    // returns.
    for (auto& thread : threads)
        thread.join();
    EXPECT_NE(registry.getModel("m7-199"), nullptr);
}

TEST(ModelProvider, SharedIsTheOnlyRegistryAProgramCanHave)
{
    EXPECT_EQ(&ModelProvider::shared(), &ModelProvider::shared());
    // The traits are judged from outside the class, so a constructor that is not accessible counts
    // as absent. That is why the tests get their registries from ModelProviderTestAccess.
    EXPECT_FALSE(std::is_default_constructible_v<ModelProvider>);
    EXPECT_FALSE(std::is_copy_constructible_v<ModelProvider>);
    EXPECT_FALSE(std::is_move_constructible_v<ModelProvider>);
}

TEST(MessageRole, MadeFromItsExactTextOnly)
{
    EXPECT_EQ(Message::roleFromText("assistant"), Message::Role::assistant);
    EXPECT_EQ(Message::roleFromText("tool"), Message::Role::tool);
    for (const char* text : {"Assistant", "ASSISTANT", " assistant", "", "function"})
        EXPECT_FALSE(Message::roleFromText(text).has_value()) << text;
    // The round trip ties the two conversions together: a role whose text changes in one of them
    // only would fail here.
    for (auto role : {Message::Role::system, Message::Role::user, Message::Role::assistant, Message::Role::tool})
        EXPECT_EQ(Message::roleFromText(Message::roleText(role)), role);
}

TEST(Message, RoleAndContentAreIndependent)
{
    const Message toolWithText(Message::Role::tool, MessageContent::text("plain"));
    EXPECT_TRUE(toolWithText.content().isText());
    const Message userWithResult(Message::Role::user, MessageContent::toolResults({"call-1", "42"}));
    EXPECT_EQ(userWithResult.content().toolResultValue().toolCallId(), "call-1");
    EXPECT_EQ(userWithResult.content().toolResultValue().result(), "42");
    EXPECT_EQ(Message::assistant("").content().textValue(), "");
    // Asking for the text of a tool result throws instead of returning an empty string, so callers
    // that may hold either kind should ask isText() first.
    EXPECT_THROW(userWithResult.content().textValue(), std::bad_variant_access);
}

TEST(ModelResponse, EmptyAnswerIsValidAndToolCallsWriteTheirArguments)
{
    const ModelResponse empty("");
    EXPECT_TRUE(empty.content().empty());
    EXPECT_TRUE(empty.toolCalls().empty());
    EXPECT_FALSE(empty.flagged());
    EXPECT_FALSE(empty.usage().has_value());

    const ModelResponse::ToolCall call("c1", "lookup", {{"city", "Oslo"}, {"days", 3}});
    // Both sides are compared as parsed JSON, so the order of members and the spacing of the
    // written text do not matter.
    EXPECT_EQ(JsonValue::parse(call.argumentsText()), JsonValue({{"city", "Oslo"}, {"days", 3}}));
    // A call made without parameters still writes a valid JSON object.
    EXPECT_EQ(ModelResponse::ToolCall("c2", "now").argumentsText(), "{}");
}

// One optional field is left absent, so the tests can tell filling an absent field from replacing
// a set one. The values are given by position, so reordering them changes which setting each one
// fills.
ModelSettings sampleSettings()
{
    return ModelSettings{"gpt-4", std::nullopt, 0.9, 512, ModelSettings::ResponseFormat::json, 7,
                         JsonDictionary{{"a", 1}, {"b", "two"}}};
}

// Comparing field by field makes a failure name the field that differs. A field added to
// ModelSettings has to be added here too, or changes to it go unnoticed.
void expectSameSettings(const ModelSettings& actual, const ModelSettings& expected)
{
    EXPECT_EQ(actual.modelName, expected.modelName);
    EXPECT_EQ(actual.temperature, expected.temperature);
    EXPECT_EQ(actual.topP, expected.topP);
    EXPECT_EQ(actual.maxTokens, expected.maxTokens);
    EXPECT_EQ(actual.responseFormat, expected.responseFormat);
    EXPECT_EQ(actual.seed, expected.seed);
    EXPECT_EQ(actual.additionalParameters, expected.additionalParameters);
}

TEST(ModelSettings, OverridesReplaceOnlyTheGivenFields)
{
    const ModelSettings base = sampleSettings();
    expectSameSettings(base.applyingOverrides({}), base);

    ModelSettings expected = base;
    expected.temperature = 0.2;
    expectSameSettings(base.applyingOverrides({.temperature = 0.2}), expected);

    // Zero and empty values count as given; nothing is merged.
    const ModelSettings zeroed = base.applyingOverrides({.temperature = 0.0, .additionalParameters = JsonDictionary{}});
    EXPECT_EQ(zeroed.temperature, 0.0);
    EXPECT_TRUE(zeroed.additionalParameters.empty());
    // The base holds a and b; after the override only c is left, because the whole dictionary is
    // swapped.
    const ModelSettings replaced = base.applyingOverrides({.additionalParameters = JsonDictionary{{"c", true}}});
    EXPECT_EQ(replaced.additionalParameters, (JsonDictionary{{"c", true}}));

    // An absent override cannot clear a field.
    EXPECT_EQ(base.applyingOverrides({.responseFormat = std::nullopt}).responseFormat, ModelSettings::ResponseFormat::json);
    // After all the calls above the base must be as it was: overrides give a new value and leave
    // the object they are applied to alone.
    expectSameSettings(base, sampleSettings());
}

TEST(ModelSettings, CopiesAreIndependent)
{
    const ModelSettings original = sampleSettings();
    ModelSettings copy = original;
    copy.modelName = "other";
    // This changes a nested value from 1 to 2, which would show in the original if the two shared
    // one dictionary.
    copy.additionalParameters["a"] = 2;
    expectSameSettings(original, sampleSettings());
}

}  // namespace
