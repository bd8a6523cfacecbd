#pragma once

#include <agent_sdk/Guardrail.h>
#include <agent_sdk/Handoff.h>
#include <agent_sdk/ModelSettings.h>
#include <agent_sdk/Tool.h>

#include <concepts>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace agent_sdk {

// The definition of one assistant: name, instructions (the system message that opens every run),
// tools, guardrails, handoffs and model settings. A shared object: create it with create() and
// pass the handle around; a change made through one handle is seen through all. The add
// operations change the agent and return its handle, so they chain:
//
//   auto agent = Agent<Ctx>::create("helper", "Be brief.")->addTool(a)->addTool(b)->addGuardrail(g);
//
// Tool names should be unique within one agent, since a model calls a tool by name alone. The add
// operations check nothing; when two tools share a name, runs use the first one added and tell
// the model only of that one.
//
// An agent takes no lock: do not change it while another thread reads it or while a run of it is
// under way. An agent that is no longer changed may be run by several threads at once.
template <typename Context>
class Agent : public std::enable_shared_from_this<Agent<Context>> {
    struct ConstructionKey {};

public:
    using Handle = std::shared_ptr<Agent>;
    using ToolType = Tool<Context>;
    using HandoffType = Handoff<Context>;
    using GuardrailHandle = std::shared_ptr<const Guardrail>;

    // Throws std::invalid_argument for a null guardrail handle.
    static Handle create(std::string name, std::string instructions, std::vector<ToolType> tools = {},
                         std::vector<GuardrailHandle> guardrails = {}, std::vector<HandoffType> handoffs = {},
                         ModelSettings modelSettings = {})
    {
        return std::make_shared<Agent>(ConstructionKey{}, std::move(name), std::move(instructions), std::move(tools),
                                       std::move(guardrails), std::move(handoffs), std::move(modelSettings));
    }

    Agent(ConstructionKey, std::string name, std::string instructions, std::vector<ToolType> tools,
          std::vector<GuardrailHandle> guardrails, std::vector<HandoffType> handoffs, ModelSettings modelSettings)
        : name_(std::move(name)),
          instructions_(std::move(instructions)),
          tools_(std::move(tools)),
          guardrails_(std::move(guardrails)),
          handoffs_(std::move(handoffs)),
          modelSettings_(std::move(modelSettings))
    {
        for (const GuardrailHandle& guardrail : guardrails_)
            requireGuardrail(guardrail);
    }

    const std::string& name() const { return name_; }
    const std::string& instructions() const { return instructions_; }
    // Copies: changing them does not change the agent.
    std::vector<ToolType> tools() const { return tools_; }
    std::vector<GuardrailHandle> guardrails() const { return guardrails_; }
    std::vector<HandoffType> handoffs() const { return handoffs_; }

    const ModelSettings& modelSettings() const { return modelSettings_; }
    ModelSettings& modelSettings() { return modelSettings_; }
    void setModelSettings(ModelSettings settings) { modelSettings_ = std::move(settings); }

    Handle addTool(ToolType tool)
    {
        tools_.push_back(std::move(tool));
        return this->shared_from_this();
    }

    Handle addTools(std::vector<ToolType> tools)
    {
        for (ToolType& tool : tools)
            tools_.push_back(std::move(tool));
        return this->shared_from_this();
    }

    // Throws std::invalid_argument for a null handle.
    Handle addGuardrail(GuardrailHandle guardrail)
    {
        requireGuardrail(guardrail);
        guardrails_.push_back(std::move(guardrail));
        return this->shared_from_this();
    }

    // Any guardrail value, e.g. addGuardrail(InputLengthGuardrail(200)).
    template <typename G>
        requires std::derived_from<G, Guardrail>
    Handle addGuardrail(G guardrail)
    {
        return addGuardrail(std::make_shared<const G>(std::move(guardrail)));
    }

    Handle addHandoff(HandoffType handoff)
    {
        handoffs_.push_back(std::move(handoff));
        return this->shared_from_this();
    }

    // A new agent with the same name and instructions and copies of the lists and settings. The
    // copy is shallow: tools share their execute functions, guardrails and filters are shared
    // (they are immutable), and handoffs target the very same agents.
    Handle clone() const
    {
        return create(name_, instructions_, tools_, guardrails_, handoffs_, modelSettings_);
    }


private:
    static void requireGuardrail(const GuardrailHandle& guardrail)
    {
        if (!guardrail)
            throw std::invalid_argument("A guardrail handle of an agent is null");
    }

    std::string name_;
    std::string instructions_;
    std::vector<ToolType> tools_;
    std::vector<GuardrailHandle> guardrails_;
    std::vector<HandoffType> handoffs_;
    ModelSettings modelSettings_;
};

}  // namespace agent_sdk
