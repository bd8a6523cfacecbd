#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace agent_sdk {

// What stands in an error text where the API key was.
inline constexpr std::string_view blankedSecret = "[API key removed]";

// The text with every copy of `secret`, and every run of minimumSecretPrefix or more of its
// characters in a row (a piece left by an earlier cut, or a copy split by another character), replaced
// by blankedSecret: the secret as sent and as a JSON writer escapes it inside a string. Texts that
// arrive from a server may quote the request's Authorization header (proxies and debugging servers
// echo headers), so the chat-completions client passes every such text through this before it
// becomes part of an error. An empty secret changes nothing.
std::string withSecretBlanked(std::string text, std::string_view secret);

// The start of `text` as an error may quote it: at most `length` bytes, not cut inside a UTF-8
// character. The secret is blanked before the cut, so a cut can never leave most of it behind;
// where the cut ends in the secret's first bytes (at least minimumSecretPrefix of them) those are
// blanked too. `wasCut` tells whether anything was left out.
inline constexpr std::size_t minimumSecretPrefix = 8;
std::string secretFreePrefix(std::string text, std::string_view secret, std::size_t length, bool* wasCut = nullptr);

}  // namespace agent_sdk
