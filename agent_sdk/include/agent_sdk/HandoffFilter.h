#pragma once

#include <string>

namespace agent_sdk {

// Decides whether a run hands the (guarded) user input on to another agent. Synchronous, cannot
// fail, and may be asked by several runs at the same time, so it is const.
template <typename Context>
class HandoffFilter {
public:
    virtual ~HandoffFilter() = default;

    virtual bool shouldHandoff(const std::string& input, const Context& context) const = 0;
};

}  // namespace agent_sdk
