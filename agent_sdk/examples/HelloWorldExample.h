#pragma once
// The sample time assistant: one agent with one tool, asked one fixed question, once with a plain run
// and once with a streamed run. Output goes to standard output.
#include <optional>
#include <string>

#include <agent_sdk/Agent.h>

namespace hello_world {

// The example carries no context to its tool.
struct EmptyContext {};

class HelloWorldExample {
public:
    // apiBaseURL: where the chat-completions web API lives; absent for the public service.
    explicit HelloWorldExample(std::optional<std::string> apiBaseURL = std::nullopt);

    // Both throw the runner's error unchanged when the run fails; the lines printed before it stay.
    void runExample(const std::string& apiKey) const;
    void runStreamingExample(const std::string& apiKey) const;

    static agent_sdk::Agent<EmptyContext>::Handle makeAgent();
    static agent_sdk::Tool<EmptyContext> makeTimeTool();
    // The current moment in the medium date and time styles of the user's locale and time zone.
    static std::string currentDateTimeText();

private:
    void registerModels(const std::string& apiKey) const;

    std::optional<std::string> apiBaseURL_;
};

} // namespace hello_world
