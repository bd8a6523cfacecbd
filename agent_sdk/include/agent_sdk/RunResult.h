#pragma once

#include <agent_sdk/Message.h>

#include <string>
#include <vector>

namespace agent_sdk {

// What a successful run returns: the final answer after the output guardrails, and the run's
// whole conversation ending with the final answer.
struct RunResult {
    std::string finalOutput;
    std::vector<Message> messages;
};

}  // namespace agent_sdk
