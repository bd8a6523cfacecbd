// Replies in the form the chat-completions service sends them (files in recorded/): each answer once
// as an event stream and once as a plain reply, read through both paths of the client, which must
// agree: text, a single and parallel tool calls, the usage chunk with empty "choices", "[DONE]", a
// refusal and an answer cut off by the length limit.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "LocalHttpServer.h"

#include <agent_sdk/OpenAIModel.h>

#ifndef RECORDED_REPLIES_DIR
#error "RECORDED_REPLIES_DIR must name the folder of recorded replies"
#endif

using namespace agent_sdk;
using agent_sdk_test::LocalHttpServer;
using agent_sdk_test::ScriptedReply;
using nlohmann::json;

namespace {

std::string recorded(const std::string& fileName)
{
    // Binary mode keeps line ends byte for byte, so the client parses exactly what the service
    // sent on any platform.
    std::ifstream file(std::string(RECORDED_REPLIES_DIR) + "/" + fileName, std::ios::binary);
    // Throwing here makes a missing file fail its own test by name instead of serving an empty
    // body.
    if (!file)
        throw std::runtime_error("missing recorded reply " + fileName);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The body cut into pieces of an odd size, as a network delivers it: events span pieces.
std::vector<std::string> inPieces(const std::string& body, std::size_t size = 97)
{
    std::vector<std::string> pieces;
    // A body of 200 bytes gives pieces of 97, 97 and 6, because substr shortens the last one. An
    // empty body gives no pieces, and a size of 0 would loop forever.
    for (std::size_t offset = 0; offset < body.size(); offset += size)
        pieces.push_back(body.substr(offset, size));
    return pieces;
}

// Parameters are kept as parsed JSON, so key order and spacing in the recorded arguments do not
// affect the comparison.
struct ExpectedCall {
    std::string id;
    std::string name;
    json parameters;
};

// The name is also the stem of both recorded files and the suffix of the test name: "text" reads
// text.sse and text.json. It must therefore hold only characters GoogleTest accepts in test names.
struct RecordedCase {
    const char* name;
    std::string content;
    std::vector<ExpectedCall> calls;
    bool refused = false;
    // Compared with the plain reply only, since the streamed response is expected to carry no
    // usage.
    std::int64_t totalTokens = 0;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RecordedCase.
void PrintTo(const RecordedCase& test, std::ostream* out)
{
    *out << test.name;
}

void expectAnswer(const ModelResponse& response, const RecordedCase& expected)
{
    EXPECT_EQ(response.content(), expected.content);
    // Stops this helper when the counts differ, so the loop cannot index past the shorter list.
    // The calling test continues with its own checks.
    ASSERT_EQ(response.toolCalls().size(), expected.calls.size());
    for (std::size_t i = 0; i < expected.calls.size(); ++i) {
        EXPECT_EQ(response.toolCalls()[i].id(), expected.calls[i].id);
        EXPECT_EQ(response.toolCalls()[i].name(), expected.calls[i].name);
        EXPECT_EQ(json(response.toolCalls()[i].parameters()), expected.calls[i].parameters);
    }
    // A refusal must both set the flag and give a reason; any other answer must do neither.
    EXPECT_EQ(response.flagged(), expected.refused);
    EXPECT_EQ(response.flaggedReason().has_value(), expected.refused);
}

ModelSettings settings()
{
    ModelSettings settings;
    settings.modelName = "gpt-4o-mini";
    return settings;
}

class RecordedReplies : public testing::TestWithParam<RecordedCase> {};

TEST_P(RecordedReplies, ReadTheSameThroughTheStreamedAndThePlainPath)
{
    const RecordedCase& expected = GetParam();
    // The replies are scripted in order, the stream first, so the streamed request has to be made
    // before the plain one.
    LocalHttpServer server({ScriptedReply::eventStream(inPieces(recorded(std::string(expected.name) + ".sse"))),
                            ScriptedReply::json(recorded(std::string(expected.name) + ".json"))});
    OpenAIModel model("recorded-key", server.baseUrl());

    std::string streamedText;
    std::vector<std::string> announced;
    int ends = 0;
    const ModelResponse streamed =
        model.getStreamedResponse({Message::user("Hi")}, settings(), [&](const ModelStreamEvent& event) {
            // Checked before the switch, so a second end event fails as well as late content or a
            // late tool call: ends is already 1 by then.
            EXPECT_EQ(ends, 0) << "nothing follows [DONE]";
            switch (event.kind()) {
            case ModelStreamEvent::Kind::content:
                EXPECT_FALSE(event.contentText().empty());
                streamedText += event.contentText();
                break;
            case ModelStreamEvent::Kind::toolCall:
                // Ids are collected in order of arrival, which for parallel calls must be the
                // order in the final response.
                announced.push_back(event.toolCallValue().id());
                break;
            case ModelStreamEvent::Kind::end:
                ++ends;
                break;
            }
        });
    expectAnswer(streamed, expected);
    // The pieces handed to the callback must add up to the content of the returned response,
    // including the text of a refusal.
    EXPECT_EQ(streamedText, expected.content);
    EXPECT_EQ(ends, 1);
    std::vector<std::string> expectedIds;
    for (const auto& call : expected.calls)
        expectedIds.push_back(call.id);
    EXPECT_EQ(announced, expectedIds);
    EXPECT_FALSE(streamed.usage().has_value());

    const ModelResponse plain = model.getResponse({Message::user("Hi")}, settings());
    expectAnswer(plain, expected);
    ASSERT_TRUE(plain.usage().has_value());
    EXPECT_EQ(plain.usage()->totalTokens(), expected.totalTokens);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // Both calls reach the same server, so the "stream" field of the request body shows which path
    // was taken.
    EXPECT_EQ(json::parse(requests[0].body)["stream"], true);
    EXPECT_EQ(json::parse(requests[1].body)["stream"], false);
}

// Each row gives name, content, calls, refusal flag and token total. The refusal row expects its
// text as content and the flag as well, while the answer cut off by length is an ordinary
// unflagged one. The escaped bytes are one four-byte UTF-8 character, so the expected value does
// not depend on the encoding of the source file.
INSTANTIATE_TEST_SUITE_P(
    Service, RecordedReplies,
    testing::Values(
        RecordedCase{"text", "Hello! How can I help you today? \xF0\x9F\x91\x8B", {}, false, 19},
        RecordedCase{"tool_call", "",
                     {{"call_Qx3vN8rT2mLp5sKd7yHw1aBz", "get_weather", {{"location", "Paris, France"}}}}, false, 99},
        RecordedCase{"parallel_tool_calls", "",
                     {{"call_a1B2c3D4e5F6g7H8i9J0kL1m", "get_weather", {{"location", "Oslo"}}},
                      {"call_n2O3p4Q5r6S7t8U9v0W1xY2z", "get_time", {{"timezone", "Europe/Oslo"}}}},
                     false, 143},
        RecordedCase{"refusal", "I'm sorry, but I can't assist with that request.", {}, true, 131},
        RecordedCase{"length", "Once upon a time, in", {}, false, 20}),
    [](const testing::TestParamInfo<RecordedCase>& info) { return std::string(info.param.name); });

} // namespace
