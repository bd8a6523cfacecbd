#pragma once

#include <agent_sdk/JsonValue.h>

#include <string>

namespace agent_sdk {

// A tool's result as the text sent back to the model: a JSON string is taken unchanged; any other
// value (object, array, number, boolean, null) is written as JSON indented by two spaces. Throws
// nlohmann::json's error when the value cannot be written (a string in it is not UTF-8).
std::string toolResultText(const JsonValue& result);

}  // namespace agent_sdk
