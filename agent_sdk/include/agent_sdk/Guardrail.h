#pragma once

#include <string>

namespace agent_sdk {

// A check of the text that goes into a run (the user's input) and of the text that comes out of
// it (the model's final answer). A guardrail that accepts returns the text to go on with (it may
// rewrite it); one that rejects throws, by convention a GuardrailError. Guardrails do not see the
// run's context. An agent holds its guardrails through shared handles and several runs may use one
// guardrail at the same time, so both operations are const.
class Guardrail {
public:
    virtual ~Guardrail() = default;

    virtual std::string validateInput(const std::string& input) const = 0;
    virtual std::string validateOutput(const std::string& output) const = 0;
};

}  // namespace agent_sdk
