// libFuzzer target: a streamed chat-completions reply, fed in pieces whose size the input chooses to
// the agent SDK's reader under a small answer limit. Every error text the client can make of it
// (the stream's errors, the quote of an unreadable reply, a refused request quoting the body) must
// hold no run of eight of the API key's characters once the client has blanked the key. In the
// input, "@K" stands for the key, "@H" for its first half and "@T" for the rest.
#include <agent_sdk/ChatCompletionsStreamReader.h>
#include <agent_sdk/OpenAIModelError.h>
#include <agent_sdk/SecretText.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

const std::string key = "sk-proj-Zq7Rw2Lk9Vb4Nc8Xt1Hy6Jd3Mf5Gs0Pa4Qe";

void expectNoPieceOfKey(std::string_view text, const char* where)
{
    for (std::size_t start = 0; start + agent_sdk::minimumSecretPrefix <= key.size(); ++start) {
        const std::string_view piece = std::string_view(key).substr(start, agent_sdk::minimumSecretPrefix);
        if (text.find(piece) != std::string_view::npos) {
            std::fprintf(stderr, "%s holds \"%.*s\" of the key:\n%.*s\n", where, static_cast<int>(piece.size()),
                         piece.data(), static_cast<int>(text.size()), text.data());
            std::abort();
        }
    }
}

void expectKeyRule(const agent_sdk::OpenAIModelError& error, const char* where)
{
    const agent_sdk::OpenAIModelError blanked = error.withSecretBlanked(key);
    expectNoPieceOfKey(blanked.what(), where);
    expectNoPieceOfKey(blanked.message(), where);
}

std::string withKeyPlaced(std::string input)
{
    const std::pair<std::string_view, std::string> marks[] = {
        {"@K", key}, {"@H", key.substr(0, key.size() / 2)}, {"@T", key.substr(key.size() / 2)}};
    for (const auto& [mark, text] : marks) {
        for (std::size_t at = input.find(mark); at != std::string::npos; at = input.find(mark, at + text.size()))
            input.replace(at, mark.size(), text);
    }
    return input;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const std::size_t pieceSize = 1 + data[0] % 64;
    const std::size_t keptLimit = 16 + std::size_t(data[1]) * 16;
    const std::string input = withKeyPlaced(std::string(reinterpret_cast<const char*>(data + 2), size - 2));

    agent_sdk::ChatCompletionsStreamReader reader([](const agent_sdk::ModelStreamEvent&) {}, key, keptLimit);
    try {
        for (std::size_t at = 0; at < input.size() && !reader.ended(); at += pieceSize)
            reader.feed(std::string_view(input).substr(at, pieceSize));
        reader.finish();
    } catch (const agent_sdk::OpenAIModelError& error) {
        expectKeyRule(error, "a stream's error");
    }
    expectKeyRule(agent_sdk::OpenAIModelError::requestFailed(401, input), "a refused request");
    expectNoPieceOfKey(agent_sdk::secretFreePrefix(input, key, keptLimit), "a quote");
    return 0;
}
