#pragma once

#include <agent_sdk/JsonValue.h>

#include <cstdint>
#include <optional>
#include <string>

namespace agent_sdk {

// Which model an agent talks to and how the model is to answer. A value whose fields can all be
// read and written directly. An absent optional field is left to the model service; no field is
// checked here (no range checks, the model name is only looked up when an agent runs).
struct ModelSettings {
    // Requested format of the answer. A chat-completions client writes json as "json_object".
    enum class ResponseFormat { json, text };

    // One optional value per field, in declaration order, for applyingOverrides:
    // settings.applyingOverrides({.temperature = 0.2}). Each member says its "none" so that such a
    // designated initialiser, which leaves the others out, draws no missing-initializer warning.
    struct Overrides {
        std::optional<std::string> modelName = std::nullopt;
        std::optional<double> temperature = std::nullopt;
        std::optional<double> topP = std::nullopt;
        std::optional<std::int64_t> maxTokens = std::nullopt;
        std::optional<ResponseFormat> responseFormat = std::nullopt;
        std::optional<std::int64_t> seed = std::nullopt;
        std::optional<JsonDictionary> additionalParameters = std::nullopt;
    };

    // The name under which the model is registered in the model registry; also the model named in
    // the request.
    std::string modelName;
    std::optional<double> temperature;
    std::optional<double> topP;
    std::optional<std::int64_t> maxTokens;
    std::optional<ResponseFormat> responseFormat;
    std::optional<std::int64_t> seed;
    // Extra provider-specific parameters.
    JsonDictionary additionalParameters;

    // A copy in which every given override replaces its field, even a zero, false-like or empty
    // value; a given additionalParameters replaces the whole dictionary (nothing is merged). An
    // absent override leaves its field alone, so a field cannot be cleared this way: write the
    // field directly for that. The settings it is called on are not changed.
    ModelSettings applyingOverrides(const Overrides& overrides) const;
};

}  // namespace agent_sdk
