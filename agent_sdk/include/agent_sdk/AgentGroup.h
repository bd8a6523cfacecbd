#pragma once
// Who owns the agents that hand off to one another. Handoffs may form cycles (an agent handing off
// to itself, two agents handing back and forth), which shared handles between the agents would keep
// alive for ever. So agents joined by handoffs are owned together, by one group, and the handles
// given out own the group, never the agent alone: the group and all its agents stay while any
// handle of any of them is held, and go with the last one. Handoffs inside a group do not own.
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace agent_sdk {

template <typename Context>
class Agent;

template <typename Context>
class AgentGroup : public std::enable_shared_from_this<AgentGroup<Context>> {
public:
    using AgentHandle = std::shared_ptr<Agent<Context>>;

    // A new group that owns `agent` alone; returns a handle of it.
    static AgentHandle adopt(std::unique_ptr<Agent<Context>> agent)
    {
        auto group = std::make_shared<AgentGroup>();
        Agent<Context>* member = agent.get();
        group->take(std::move(agent));
        return group->handleOf(member);
    }

    // A handle of a member of this group, which owns the group.
    AgentHandle handleOf(Agent<Context>* member) { return AgentHandle(this->shared_from_this(), member); }

    // The two agents' groups become one (the larger takes the smaller one's agents), so that an
    // agent owns what it hands off to without owning itself through a cycle.
    static void join(Agent<Context>& one, Agent<Context>& other)
    {
        AgentGroup* first = one.group_;
        AgentGroup* second = other.group_;
        if (first == second)
            return;
        if (first->members_.size() < second->members_.size())
            std::swap(first, second);
        for (auto& member : second->members_)
            first->take(std::move(member));
        second->members_.clear();
        // Handles given out for the absorbed group still own it: it now keeps the larger one.
        second->absorbedInto_ = first->shared_from_this();
    }

private:
    void take(std::unique_ptr<Agent<Context>> agent)
    {
        agent->group_ = this;
        members_.push_back(std::move(agent));
    }

    std::vector<std::unique_ptr<Agent<Context>>> members_;
    std::shared_ptr<AgentGroup> absorbedInto_;
};

}  // namespace agent_sdk
