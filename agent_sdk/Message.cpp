#include <agent_sdk/Message.h>

#include <array>

namespace agent_sdk {

namespace {
constexpr std::array<std::pair<Message::Role, std::string_view>, 4> roleTexts{{
    {Message::Role::system, "system"},
    {Message::Role::user, "user"},
    {Message::Role::assistant, "assistant"},
    {Message::Role::tool, "tool"},
}};
}  // namespace

std::string_view Message::roleText(Role role)
{
    for (const auto& [candidate, text] : roleTexts) {
        if (candidate == role)
            return text;
    }
    return {};
}

std::optional<Message::Role> Message::roleFromText(std::string_view text)
{
    for (const auto& [role, candidate] : roleTexts) {
        if (candidate == text)
            return role;
    }
    return std::nullopt;
}

}  // namespace agent_sdk
