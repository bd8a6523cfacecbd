/*
 * Exercises agents by themselves, with no model involved: chained building, what a clone shares
 * with its original, refused null handles, and how long agents joined by handoffs live. Agents are
 * made through create and held by shared pointers; their tools come from recordingTool, which
 * writes to a vector local to each test. The lifetime tests hold weak pointers next to the real
 * handles, drop the handles one by one, and ask allExpired whether the agents went with them.
 */
#include "TestAgents.h"

#include <agent_sdk/Agent.h>
#include <agent_sdk/InputLengthGuardrail.h>

#include <gtest/gtest.h>

using namespace agent_sdk;
using namespace agent_sdk::testing;

namespace {

std::vector<std::string> toolNames(const Agent<Session>& agent)
{
    std::vector<std::string> names;
    for (const auto& tool : agent.tools())
        names.push_back(tool.name());
    return names;
}

TEST(Agent, BuilderCallsChainOnTheSameAgent)
{
    std::vector<std::string> log;
    const auto agent = Agent<Session>::create("helper", "Be brief.");
    // Every builder call has to hand back the same handle. If one returned a copy, the later
    // additions would land on that copy and the checks on agent below would miss them.
    const auto returned = agent->addTool(recordingTool("w", "", log))
                              ->addTools({recordingTool("x", "", log), recordingTool("y", "", log)})
                              ->addTools({})
                              ->addGuardrail(InputLengthGuardrail(5))
                              ->addHandoff(Handoff<Session>(Agent<Session>::create("other", ""), {"help"}));
    EXPECT_EQ(returned, agent);
    EXPECT_EQ(toolNames(*agent), (std::vector<std::string>{"w", "x", "y"}));
    EXPECT_EQ(agent->guardrails().size(), 1u);
    EXPECT_EQ(agent->handoffs().size(), 1u);
    EXPECT_EQ(agent->name(), "helper");
    EXPECT_EQ(agent->instructions(), "Be brief.");
}

TEST(Agent, ListsReadAreCopies)
{
    std::vector<std::string> log;
    const auto agent = Agent<Session>::create("a", "", {recordingTool("w", "", log)});
    // The list is edited after it was read, so a returned reference to the agent's own storage
    // would show up as a size of 2 below.
    auto tools = agent->tools();
    tools.push_back(recordingTool("x", "", log));
    EXPECT_EQ(agent->tools().size(), 1u);
}

TEST(Agent, CloneIsShallow)
{
    std::vector<std::string> log;
    const auto target = Agent<Session>::create("target", "Targets.");
    const auto original = Agent<Session>::create("a", "Instr.", {recordingTool("w", "", log)}, {}, {},
                                                 settingsFor("gpt-4", 0.5));
    original->addHandoff(Handoff<Session>(target, {"go"}));
    const auto clone = original->clone();
    // Fatal on purpose: if both handles named one agent, the independence checks below would mean
    // nothing.
    ASSERT_NE(clone, original);
    EXPECT_EQ(clone->name(), "a");
    EXPECT_EQ(clone->instructions(), "Instr.");

    // Edits go both ways, tool and temperature on the clone, model name on the original, because
    // sharing in either direction would be wrong.
    clone->addTool(recordingTool("x", "", log));
    clone->modelSettings().temperature = 0.9;
    EXPECT_EQ(original->tools().size(), 1u);
    EXPECT_EQ(original->modelSettings().temperature, 0.5);
    original->modelSettings().modelName = "gpt-3.5-turbo";
    EXPECT_EQ(clone->modelSettings().modelName, "gpt-4");

    // Handoffs of both still target the very same agent.
    target->addTool(recordingTool("z", "", log));
    EXPECT_EQ(original->handoffs()[0].agent(), clone->handoffs()[0].agent());
    // Tool z was added after cloning, so seeing it through the clone proves that the target itself
    // was not copied.
    EXPECT_EQ(toolNames(*clone->handoffs()[0].agent()), (std::vector<std::string>{"z"}));

    // Copies of one tool share its execute function.
    EXPECT_EQ(&original->tools()[0].execute(), &clone->tools()[0].execute());
}

TEST(Agent, SettingsCanBeReplacedAsAWhole)
{
    const auto agent = Agent<Session>::create("a", "");
    agent->setModelSettings(settingsFor("gpt-4", 0.1));
    EXPECT_EQ(agent->modelSettings().modelName, "gpt-4");
    EXPECT_EQ(agent->modelSettings().temperature, 0.1);
}

}  // namespace

namespace {

TEST(Agent, NullHandlesAreRefusedWhenAdded)
{
    const auto agent = Agent<Session>::create("a", "");
    EXPECT_THROW(agent->addGuardrail(std::shared_ptr<const Guardrail>()), std::invalid_argument);
    EXPECT_THROW(Agent<Session>::create("b", "", {}, {nullptr}), std::invalid_argument);
    EXPECT_THROW(Handoff<Session>(nullptr, {"help"}), std::invalid_argument);
    // The refused guardrail must leave nothing behind in the list.
    EXPECT_TRUE(agent->guardrails().empty());
}

}  // namespace

namespace {

using Watch = std::weak_ptr<Agent<Session>>;

// One living agent makes this false, and an empty list counts as expired, so the tests also check
// for false while handles exist.
bool allExpired(const std::vector<Watch>& watches)
{
    for (const Watch& watch : watches) {
        if (!watch.expired())
            return false;
    }
    return true;
}

// Agents that hand off to each other, in a cycle or to themselves, are freed with the last handle
// of any of them; until then every agent a held one can reach stays, also one created in place.
TEST(AgentLifetime, AgentsJoinedByHandoffsLiveWhileAnyOfThemIsHeldAndGoWithTheLast)
{
    auto ping = Agent<Session>::create("ping", "");
    auto pong = Agent<Session>::create("pong", "");
    ping->addHandoff(Handoff<Session>(pong, {"pong"}))->addHandoff(Handoff<Session>(ping, {"again"}));
    pong->addHandoff(Handoff<Session>(ping, {"ping"}))
        ->addHandoff(Handoff<Session>(Agent<Session>::create("inline", ""), {"inline"}));
    // Weak pointers observe without owning. The temporary handle from agent() ends with this
    // statement, leaving pong's handoff to keep the inline agent.
    const std::vector<Watch> watches = {ping, pong, pong->handoffs()[1].agent()};

    ping.reset();
    ASSERT_FALSE(allExpired(watches));
    // Reached through pong alone: ping and the agent made in place are still whole.
    auto backToPing = pong->handoffs()[0].agent();
    EXPECT_EQ(backToPing->name(), "ping");
    EXPECT_EQ(backToPing->handoffs()[0].agent(), pong);
    EXPECT_EQ(pong->handoffs()[1].agent()->name(), "inline");

    pong.reset();
    EXPECT_FALSE(allExpired(watches)) << "a handle taken from a handoff keeps its agents";
    {
        // This copied handoff and the handle taken from it end with the block, so backToPing is
        // again the only handle afterwards.
        const Handoff<Session> kept = backToPing->handoffs()[0];
        const auto stillThere = kept.agent();
        EXPECT_EQ(stillThere->name(), "pong");
    }
    const Watch lastHandle = backToPing;
    EXPECT_EQ(lastHandle.lock()->name(), "ping");
    // The last handle goes: so do all three agents.
    backToPing.reset();
    EXPECT_TRUE(allExpired(watches));
}

TEST(AgentLifetime, ChainsCyclesAndClonesAreFreedWhenNoHandleIsLeft)
{
    // Declared outside the block so that it can be checked once all handles in there are gone.
    std::vector<Watch> watches;
    {
        // a long chain that closes on its head, with links that also hand back, and a clone of its head
        auto head = Agent<Session>::create("head", "");
        auto previous = head;
        for (int i = 0; i < 50; ++i) {
            auto next = Agent<Session>::create("link", "");
            previous->addHandoff(Handoff<Session>(next, {"on"}));
            // Odd steps, 1 to 49, add a link back, which puts 25 small cycles inside the large
            // one.
            if (i % 2 == 1)
                next->addHandoff(Handoff<Session>(previous, {"back"}));
            watches.push_back(next);
            previous = next;
        }
        previous->addHandoff(Handoff<Session>(head, {"loop"}));
        // The twin copies head's handoff and so points into the ring, while no agent in the ring
        // points back at it.
        const auto twin = head->clone();
        watches.push_back(head);
        watches.push_back(twin);
        EXPECT_FALSE(allExpired(watches));
    }
    // Agents owning each other through plain shared pointers would keep the ring alive here.
    EXPECT_TRUE(allExpired(watches));
}

} // namespace
