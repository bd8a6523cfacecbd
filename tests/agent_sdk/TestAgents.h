#pragma once

// Small building blocks for agent and run tests.

#include <agent_sdk/Agent.h>
#include <agent_sdk/Guardrail.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace agent_sdk::testing {

// The context of the test runs.
struct Session {
    std::string user;
};

// A guardrail made of two functions; each defaults to passing the text unchanged.
class FunctionGuardrail : public Guardrail {
public:
    using Check = std::function<std::string(const std::string&)>;

    explicit FunctionGuardrail(Check input = {}, Check output = {}) : input_(std::move(input)), output_(std::move(output)) {}

    std::string validateInput(const std::string& text) const override { return input_ ? input_(text) : text; }
    std::string validateOutput(const std::string& text) const override { return output_ ? output_(text) : text; }

private:
    Check input_;
    Check output_;
};

// A tool that records its calls and returns `result`.
inline Tool<Session> recordingTool(const std::string& name, JsonValue result, std::vector<std::string>& log)
{
    return Tool<Session>(name, "The " + name + " tool", {ToolParameter("city", "Which city", ToolParameterType::string, false)},
                         [name, result, &log](const JsonDictionary& parameters, const Session& session) {
                             log.push_back(name + " " + JsonValue(parameters).dump() + " for " + session.user);
                             return result;
                         });
}

inline Tool<Session> failingTool(const std::string& name)
{
    return Tool<Session>(name, "Always fails", {}, [](const JsonDictionary&, const Session&) -> JsonValue {
        throw std::runtime_error("disk full");
    });
}

inline ModelSettings settingsFor(const std::string& modelName, std::optional<double> temperature = std::nullopt)
{
    ModelSettings settings;
    settings.modelName = modelName;
    settings.temperature = temperature;
    return settings;
}

}  // namespace agent_sdk::testing
