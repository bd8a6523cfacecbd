#pragma once

#include <agent_sdk/AgentGroup.h>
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
// pass the handle around; a change made through one handle is seen through all. An agent lives
// while a handle of it, or of an agent it is joined to by handoffs either way, is held (AgentGroup.h):
// agents that hand off to each other in a cycle are freed with the last handle. The add
// operations change the agent and return its handle, so they chain:
//
//   auto agent = Agent<Ctx>::create("helper", "Be brief.")->addTool(a)->addTool(b)->addGuardrail(g);
//
// Tool names should be unique within one agent, since a model calls a tool by name alone. The add
// operations check nothing; when two tools share a name, runs use the first one added and tell
// the model only of that one.
//
// An agent takes no lock: do not change it while another thread reads it or while a run of it is
// under way. Adding a handoff changes its target too (the two agents' groups become one). An agent that is no longer changed may be run by several threads at once.
template <typename Context>
class Agent {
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
        Handle agent = AgentGroup<Context>::adopt(std::make_unique<Agent>(
            ConstructionKey{}, std::move(name), std::move(instructions), std::move(tools), std::move(guardrails),
            std::vector<HandoffType>{}, std::move(modelSettings)));
        for (HandoffType& handoff : handoffs)
            agent->addHandoff(std::move(handoff));
        return agent;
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
    // Each copy's agent() is a handle that owns the target, as the handle it was made with did.
    std::vector<HandoffType> handoffs() const
    {
        std::vector<HandoffType> copies = handoffs_;
        for (HandoffType& copy : copies)
            copy.agent_ = group_->handleOf(copy.agent_.get());
        return copies;
    }

    const ModelSettings& modelSettings() const { return modelSettings_; }
    ModelSettings& modelSettings() { return modelSettings_; }
    void setModelSettings(ModelSettings settings) { modelSettings_ = std::move(settings); }

    Handle addTool(ToolType tool)
    {
        tools_.push_back(std::move(tool));
        return handle();
    }

    Handle addTools(std::vector<ToolType> tools)
    {
        for (ToolType& tool : tools)
            tools_.push_back(std::move(tool));
        return handle();
    }

    // Throws std::invalid_argument for a null handle.
    Handle addGuardrail(GuardrailHandle guardrail)
    {
        requireGuardrail(guardrail);
        guardrails_.push_back(std::move(guardrail));
        return handle();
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
        // The target joins this agent's group, which owns it from now on; the handoff kept here
        // only names it, so a cycle of handoffs owns nothing.
        AgentGroup<Context>::join(*this, *handoff.agent_);
        handoff.agent_ = Handle(Handle(), handoff.agent_.get());
        handoffs_.push_back(std::move(handoff));
        return handle();
    }

    // A new agent with the same name and instructions and copies of the lists and settings. The
    // copy is shallow: tools share their execute functions, guardrails and filters are shared
    // (they are immutable), and handoffs target the very same agents.
    Handle clone() const
    {
        return create(name_, instructions_, tools_, guardrails_, handoffs(), modelSettings_);
    }


private:
    friend class AgentGroup<Context>;

    Handle handle() { return group_->handleOf(this); }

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
    AgentGroup<Context>* group_ = nullptr; // the group that owns this agent, set by the group
};

}  // namespace agent_sdk
