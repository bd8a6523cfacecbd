#pragma once

// Steps shared by the plain run and the streamed run.

#include <agent_sdk/Agent.h>
#include <agent_sdk/Guardrail.h>
#include <agent_sdk/ModelResponse.h>
#include <agent_sdk/Tool.h>
#include <agent_sdk/ToolDefinition.h>

#include <map>
#include <set>
#include <optional>
#include <string>
#include <vector>

namespace agent_sdk::run_steps {

// Each guardrail in list order may replace the text; a rejection propagates unchanged.
inline std::string validateInput(const std::vector<std::shared_ptr<const Guardrail>>& guardrails, std::string text)
{
    for (const auto& guardrail : guardrails)
        text = guardrail->validateInput(text);
    return text;
}

inline std::string validateOutput(const std::vector<std::shared_ptr<const Guardrail>>& guardrails, std::string text)
{
    for (const auto& guardrail : guardrails)
        text = guardrail->validateOutput(text);
    return text;
}

// The target of the first handoff whose filter accepts the text; later handoffs are not asked.
template <typename Context>
std::shared_ptr<Agent<Context>> handoffTarget(const Agent<Context>& agent, const std::string& text, const Context& context)
{
    for (const Handoff<Context>& handoff : agent.handoffs()) {
        if (handoff.filter().shouldHandoff(text, context))
            return handoff.agent();
    }
    return nullptr;
}

// Tools by name; when two tools share a name the first one wins.
template <typename Context>
class ToolLookup {
public:
    explicit ToolLookup(std::vector<Tool<Context>> tools) : tools_(std::move(tools))
    {
        for (const Tool<Context>& tool : tools_)
            byName_.try_emplace(tool.name(), &tool);
    }

    const Tool<Context>* find(const std::string& name) const
    {
        const auto entry = byName_.find(name);
        return entry == byName_.end() ? nullptr : entry->second;
    }

private:
    std::vector<Tool<Context>> tools_;
    std::map<std::string, const Tool<Context>*> byName_;
};

// What the model is told of the agent's tools, in the agent's order, one per name (the first).
template <typename Context>
std::vector<ToolDefinition> toolDefinitions(const std::vector<Tool<Context>>& tools)
{
    std::vector<ToolDefinition> definitions;
    std::set<std::string> seen;
    for (const Tool<Context>& tool : tools) {
        if (seen.insert(tool.name()).second)
            definitions.push_back(tool.definition());
    }
    return definitions;
}

}  // namespace agent_sdk::run_steps
