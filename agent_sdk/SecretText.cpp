#include <agent_sdk/SecretText.h>

#include <algorithm>
#include <vector>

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

// The forms a secret takes in a text: as sent, as a JSON writer escapes it, and with the slash
// escaped as well; each listed once.
std::vector<std::string> secretForms(std::string_view secret)
{
    std::vector<std::string> forms{std::string(secret)};
    const std::string escaped = jsonEscaped(secret);
    if (escaped != forms.front())
        forms.push_back(escaped);
    std::string slashEscaped;
    for (const char c : escaped) {
        if (c == '/')
            slashEscaped += '\\';
        slashEscaped += c;
    }
    if (slashEscaped != escaped)
        forms.push_back(slashEscaped);
    return forms;
}

// How many bytes at the end of `text` are the start of `form` (at least minimumSecretPrefix of
// them, less than the whole form); 0 when none.
std::size_t trailingPrefixLength(std::string_view text, std::string_view form)
{
    for (std::size_t length = std::min(text.size(), form.size() - 1); length >= minimumSecretPrefix; --length) {
        if (text.substr(text.size() - length) == form.substr(0, length))
            return length;
    }
    return 0;
}

// At most `length` bytes of UTF-8 text, not cut inside a character.
std::size_t utf8CutPosition(std::string_view text, std::size_t length)
{
    if (text.size() <= length)
        return text.size();
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    return length;
}

}  // namespace

std::string withSecretBlanked(std::string text, std::string_view secret)
{
    if (secret.empty())
        return text;
    // Each form only once, so that a blanked place is never blanked again.
    for (const std::string& form : secretForms(secret))
        replaceAll(text, form);
    return text;
}

std::string secretFreePrefix(std::string text, std::string_view secret, std::size_t length, bool* wasCut)
{
    text = withSecretBlanked(std::move(text), secret);
    const std::size_t cut = utf8CutPosition(text, length);
    if (wasCut)
        *wasCut = cut < text.size();
    if (cut == text.size())
        return text;
    text.resize(cut);
    if (secret.empty())
        return text;
    for (const std::string& form : secretForms(secret)) {
        if (const std::size_t prefix = trailingPrefixLength(text, form)) {
            text.replace(text.size() - prefix, prefix, blankedSecret);
            break;
        }
    }
    return text;
}

}  // namespace agent_sdk
