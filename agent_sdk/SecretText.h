#pragma once

#include <string>
#include <string_view>

namespace agent_sdk {

// What stands in an error text where the API key was.
inline constexpr std::string_view blankedSecret = "[API key removed]";

// The text with every copy of `secret` replaced by blankedSecret: the secret as sent and as a JSON
// writer escapes it inside a string. Texts that arrive from a server may quote the request's
// Authorization header (proxies and debugging servers echo headers), so the chat-completions client
// passes every such text through this before it becomes part of an error. An empty secret changes
// nothing.
std::string withSecretBlanked(std::string text, std::string_view secret);

}  // namespace agent_sdk
