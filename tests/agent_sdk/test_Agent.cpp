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
    ASSERT_NE(clone, original);
    EXPECT_EQ(clone->name(), "a");
    EXPECT_EQ(clone->instructions(), "Instr.");

    clone->addTool(recordingTool("x", "", log));
    clone->modelSettings().temperature = 0.9;
    EXPECT_EQ(original->tools().size(), 1u);
    EXPECT_EQ(original->modelSettings().temperature, 0.5);
    original->modelSettings().modelName = "gpt-3.5-turbo";
    EXPECT_EQ(clone->modelSettings().modelName, "gpt-4");

    // Handoffs of both still target the very same agent.
    target->addTool(recordingTool("z", "", log));
    EXPECT_EQ(original->handoffs()[0].agent(), clone->handoffs()[0].agent());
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
    EXPECT_TRUE(agent->guardrails().empty());
}

}  // namespace
