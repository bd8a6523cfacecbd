#pragma once

#include <agent_sdk/HandoffFilter.h>

#include <functional>
#include <string>
#include <utility>

namespace agent_sdk {

// Hands off when the caller's function says so; the function receives the input and the run's
// context unchanged. It is called on the run's thread and must be safe to call from any thread.
template <typename Context>
class CustomHandoffFilter : public HandoffFilter<Context> {
public:
    using FilterFunction = std::function<bool(const std::string& input, const Context& context)>;

    explicit CustomHandoffFilter(FilterFunction filterFunction) : filterFunction_(std::move(filterFunction)) {}

    const FilterFunction& filterFunction() const { return filterFunction_; }

    bool shouldHandoff(const std::string& input, const Context& context) const override
    {
        return filterFunction_(input, context);
    }

private:
    FilterFunction filterFunction_;
};

}  // namespace agent_sdk
