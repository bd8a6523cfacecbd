#include "SecretText.h"

#include <nlohmann/json.hpp>

namespace agent_sdk {

namespace {

void replaceAll(std::string& text, std::string_view secret)
{
    if (secret.empty())
        return;
    std::size_t position = 0;
    while ((position = text.find(secret, position)) != std::string::npos) {
        text.replace(position, secret.size(), blankedSecret);
        position += blankedSecret.size();
    }
}

// The secret as it appears inside a JSON string: quotes, backslashes and control characters
// escaped, and, as some writers do, the slash too.
std::string jsonEscaped(std::string_view secret)
{
    const std::string quoted = nlohmann::json(std::string(secret)).dump(-1, ' ', false,
                                                                        nlohmann::json::error_handler_t::replace);
    return quoted.substr(1, quoted.size() - 2);
}

}  // namespace

std::string withSecretBlanked(std::string text, std::string_view secret)
{
    if (secret.empty())
        return text;
    replaceAll(text, secret);
    // Each form only when it differs, so that a blanked place is never blanked again.
    const std::string escaped = jsonEscaped(secret);
    if (escaped != secret)
        replaceAll(text, escaped);
    std::string slashEscaped;
    for (const char c : escaped) {
        if (c == '/')
            slashEscaped += '\\';
        slashEscaped += c;
    }
    if (slashEscaped != escaped)
        replaceAll(text, slashEscaped);
    return text;
}

}  // namespace agent_sdk
