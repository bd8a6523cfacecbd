#include <agent_sdk/SecretText.h>

#include <algorithm>
#include <bitset>
#include <unordered_set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace agent_sdk {

namespace {

using Ranges = std::vector<std::pair<std::size_t, std::size_t>>; // [begin, end) in the text

// Adds the places in `text` where runs of minimumSecretPrefix or more of the form's bytes stand (the
// whole form only, for a form shorter than that).
void addSecretRuns(std::string_view text, std::string_view form, Ranges& runs)
{
    if (form.size() < minimumSecretPrefix) {
        for (std::size_t at = text.find(form); at != std::string_view::npos; at = text.find(form, at + form.size()))
            runs.emplace_back(at, at + form.size());
        return;
    }
    const std::size_t width = minimumSecretPrefix;
    std::unordered_set<std::string_view> windows;
    std::bitset<256> formBytes;
    for (std::size_t start = 0; start + width <= form.size(); ++start)
        windows.insert(form.substr(start, width));
    for (const char c : form)
        formBytes.set(static_cast<unsigned char>(c));
    std::size_t start = 0;
    while (start + width <= text.size()) {
        // A byte that is not in the form ends every window that holds it: skip past it.
        if (!formBytes.test(static_cast<unsigned char>(text[start + width - 1]))) {
            start += width;
            continue;
        }
        if (windows.count(text.substr(start, width)))
            runs.emplace_back(start, start + width);
        ++start;
    }
}

// The text with each stretch that the runs cover, overlapping or touching runs taken together,
// replaced by one blankedSecret.
std::string withRunsBlanked(const std::string& text, Ranges runs)
{
    if (runs.empty())
        return text;
    std::sort(runs.begin(), runs.end());
    std::string blanked;
    std::size_t copied = 0;
    std::size_t index = 0;
    while (index < runs.size()) {
        const std::size_t begin = runs[index].first;
        std::size_t end = runs[index].second;
        for (++index; index < runs.size() && runs[index].first <= end; ++index)
            end = std::max(end, runs[index].second);
        blanked.append(text, copied, begin - copied);
        blanked.append(blankedSecret);
        copied = end;
    }
    blanked.append(text, copied);
    return blanked;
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
    // The places of every form are found in the text as it came, then blanked together, so that a
    // blanked place is never blanked again.
    Ranges runs;
    for (const std::string& form : secretForms(secret))
        addSecretRuns(text, form, runs);
    return withRunsBlanked(text, std::move(runs));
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
