#pragma once

#include <agent_sdk/CustomHandoffFilter.h>
#include <agent_sdk/HandoffFilter.h>
#include <agent_sdk/KeywordHandoffFilter.h>

#include <concepts>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace agent_sdk {

template <typename Context>
class Agent;

// The longest chain of handoffs one run follows: a run whose handoff would be the next one
// fails with a handoff-limit error instead. Handoffs may form cycles (an agent may hand off to
// itself or to an agent that hands back), so the chain needs a bound.
inline constexpr int maxHandoffDepth = 10;

// A rule that passes a run's input on to another agent when its filter accepts the input.
// A value whose fields are fixed at construction. The filter is immutable and shared by copies;
// the target agent is held through a shared handle. Once the handoff is added to an agent, that
// agent's group owns the target (AgentGroup.h), so a cycle of handoffs is freed like any agent.
template <typename Context>
class Handoff {
public:
    using AgentHandle = std::shared_ptr<Agent<Context>>;

    // Any filter for the same context type.
    // Throws std::invalid_argument for a null agent, which no run could hand off to.
    template <typename Filter>
        requires std::derived_from<Filter, HandoffFilter<Context>>
    Handoff(AgentHandle agent, Filter filter)
        : agent_(std::move(agent)), filter_(std::make_shared<const Filter>(std::move(filter)))
    {
        if (!agent_)
            throw std::invalid_argument("A handoff needs an agent to hand off to");
    }

    // A keyword filter.
    Handoff(AgentHandle agent, std::vector<std::string> keywords, bool caseSensitive = false)
        : Handoff(std::move(agent), KeywordHandoffFilter<Context>(std::move(keywords), caseSensitive))
    {
    }

    // A custom filter around the function.
    Handoff(AgentHandle agent, typename CustomHandoffFilter<Context>::FilterFunction filterFunction)
        : Handoff(std::move(agent), CustomHandoffFilter<Context>(std::move(filterFunction)))
    {
    }

    const AgentHandle& agent() const { return agent_; }
    const HandoffFilter<Context>& filter() const { return *filter_; }

private:
    friend class Agent<Context>;

    AgentHandle agent_;
    std::shared_ptr<const HandoffFilter<Context>> filter_;
};

}  // namespace agent_sdk
