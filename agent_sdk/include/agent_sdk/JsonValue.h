#pragma once

#include <nlohmann/json.hpp>

namespace agent_sdk {

// A dynamically typed JSON-like value: strings, numbers, booleans, arrays, nested objects and null.
using JsonValue = nlohmann::json;

// A dictionary from text keys to JSON-like values (tool-call parameters, extra model parameters).
using JsonDictionary = nlohmann::json::object_t;

}  // namespace agent_sdk
