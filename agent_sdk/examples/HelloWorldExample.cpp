/*
 * Asks a fixed question of an agent whose single tool reads the clock, and prints the answer. Each
 * run first puts model factories in the shared ModelProvider registry, then builds a fresh agent,
 * adds the tool and hands both agent and question to AgentRunner. The plain run prints the
 * finished result, while the streamed run prints text as it arrives.
 */
#include "HelloWorldExample.h"

#include <iostream>
#include <memory>

#include <unicode/datefmt.h>
#include <unicode/unistr.h>

#include <agent_sdk/AgentRunner.h>
#include <agent_sdk/ModelProvider.h>
#include <agent_sdk/OpenAIModel.h>

namespace hello_world {

using namespace agent_sdk;

namespace {
const char* const question = "What time is it right now?";
} // namespace

HelloWorldExample::HelloWorldExample(std::optional<std::string> apiBaseURL) : apiBaseURL_(std::move(apiBaseURL)) {}

void HelloWorldExample::registerModels(const std::string& apiKey) const
{
    // The key stays in the registry's factories and goes nowhere else.
    if (apiBaseURL_)
        ModelProvider::shared().registerModels(OpenAIModel::factories(apiKey, *apiBaseURL_));
    else
        ModelProvider::shared().registerOpenAIModels(apiKey);
}

std::string HelloWorldExample::currentDateTimeText()
{
    const std::unique_ptr<icu::DateFormat> formatter(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kMedium));
    // ICU returns null when it cannot build the formatter; the tool then answers with empty text.
    if (!formatter)
        return {};
    icu::UnicodeString formatted;
    formatter->format(icu::Calendar::getNow(), formatted);
    std::string text;
    formatted.toUTF8String(text);
    return text;
}

Tool<EmptyContext> HelloWorldExample::makeTimeTool()
{
    return Tool<EmptyContext>("getCurrentTime", "Get the current time", {},
                              [](const JsonDictionary&, const EmptyContext&) { return JsonValue(currentDateTimeText()); });
}

Agent<EmptyContext>::Handle HelloWorldExample::makeAgent()
{
    ModelSettings settings;
    // AgentRunner looks the model client up by this name, so it must be one that registerModels
    // has made available.
    settings.modelName = "gpt-4-turbo";
    return Agent<EmptyContext>::create("TimeAssistant",
                                       "You are a helpful assistant that can tell users the current time.\n"
                                       "When asked about the time, use the getCurrentTime tool to provide an accurate response.",
                                       {}, {}, {}, settings);
}

void HelloWorldExample::runExample(const std::string& apiKey) const
{
    // Must come before the run, which looks up its model client in the shared registry before
    // anything else.
    registerModels(apiKey);
    const auto agent = makeAgent()->addTool(makeTimeTool());
    std::cout << "Running agent..." << std::endl;
    const RunResult result = AgentRunner::run(agent, question, EmptyContext{});
    std::cout << "Agent response:" << std::endl;
    std::cout << result.finalOutput << std::endl;
}

void HelloWorldExample::runStreamingExample(const std::string& apiKey) const
{
    registerModels(apiKey);
    const auto agent = makeAgent()->addTool(makeTimeTool());
    std::cout << "Running agent with streaming..." << std::endl;
    // The callback also receives the tool notices, such as "Executing tool: getCurrentTime...",
    // between the first and second answers. Pieces may end without a newline, so each is flushed
    // to show at once.
    AgentRunner::runStreamed(agent, question, EmptyContext{}, [](const std::string& piece) {
        std::cout << piece << std::flush;
    });
    std::cout << "\nAgent response complete." << std::endl;
}

} // namespace hello_world
