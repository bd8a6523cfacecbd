#pragma once

#include <exception>
#include <string>

namespace agent_sdk {

// The what() text of a captured error, or "unknown error" for one that is not a std::exception.
std::string errorDescription(const std::exception_ptr& error);

}  // namespace agent_sdk
