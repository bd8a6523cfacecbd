/*
 * Checks the JSON forms of the chat-completions types in both directions. Requests are encoded and
 * parsed again before comparison, so key order and spacing play no part; replies and stream chunks
 * are decoded from literal text. Two tables list which bodies are read and which are refused, with
 * reply and chunkWith wrapping the part under test in an otherwise valid body. A refusal always
 * concerns the whole body and shows as WireFormatError, whereas a request that cannot be written
 * gives WireEncodingError. Chunks can be read straight from text or from a parsed document, and
 * both ways must agree.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include <agent_sdk/ChatCompletionChunk.h>
#include <agent_sdk/ChatCompletionRequest.h>
#include <agent_sdk/ChatCompletionResponse.h>
#include <agent_sdk/ChatCompletionsJson.h>

using namespace agent_sdk;
using nlohmann::json;

namespace {

// ---- Writing requests ----

TEST(ChatCompletionRequestWriting, AMinimalRequestHasOnlyModelMessagesAndStream)
{
    ChatCompletionRequest request;
    request.model = "gpt-4";
    // Unset optional fields leave no key at all, but the empty message list and the false stream
    // flag are still written.
    const json written = json::parse(request.encode());
    EXPECT_EQ(written, json::parse(R"({"model":"gpt-4","messages":[],"stream":false})"));
}

TEST(ChatCompletionRequestWriting, EveryFieldIsWrittenUnderItsKeyAndNothingAsNull)
{
    ChatCompletionRequest request;
    request.model = "m";
    // The values in each message are role, content, tool call id and tool calls. An empty content
    // string is written as "", while an absent one drops the key, so the last message comes out
    // with its role alone.
    request.messages = {
        {"system", "be brief", std::nullopt, std::nullopt},
        {"assistant", "", std::nullopt, std::vector<ChatCompletionToolCall>{{"call_1", "function", "getCurrentTime", "{}"}}},
        {"tool", "12:00", "call_1", std::nullopt},
        {"user", std::nullopt, std::nullopt, std::nullopt},
    };
    // The tool's parameters are a JSON object and are written as {}, unlike the call arguments
    // above, which are text and are written as the string "{}".
    request.tools = std::vector<OpenAITool>{{"function", {"getCurrentTime", "Get the current time", json::object()}}};
    request.temperature = 0.5;
    request.topP = 1.0;
    request.maxTokens = 100;
    request.responseFormat = std::map<std::string, std::string>{{"type", "json_object"}};
    // A negative seed shows that the field is signed.
    request.seed = -3;
    request.stream = true;
    EXPECT_EQ(json::parse(request.encode()), json::parse(R"({
        "model": "m",
        "messages": [
            {"role": "system", "content": "be brief"},
            {"role": "assistant", "content": "",
             "tool_calls": [{"id": "call_1", "type": "function", "function": {"name": "getCurrentTime", "arguments": "{}"}}]},
            {"role": "tool", "content": "12:00", "tool_call_id": "call_1"},
            {"role": "user"}
        ],
        "tools": [{"type": "function", "function": {"name": "getCurrentTime", "description": "Get the current time", "parameters": {}}}],
        "temperature": 0.5, "top_p": 1.0, "max_tokens": 100,
        "response_format": {"type": "json_object"}, "seed": -3, "stream": true
    })"));
}

TEST(ChatCompletionRequestWriting, ValuesWithoutAJsonFormFailTheWrite)
{
    ChatCompletionRequest notFinite;
    notFinite.model = "m";
    // JSON has no form for NaN or infinity, and the JSON library would write null for them without
    // complaint. The encoder therefore has to look for them itself.
    notFinite.temperature = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(notFinite.encode(), WireEncodingError);

    ChatCompletionRequest infiniteTopP;
    infiniteTopP.topP = std::numeric_limits<double>::infinity();
    EXPECT_THROW(infiniteTopP.encode(), WireEncodingError);

    ChatCompletionRequest badSchema;
    // The NaN sits inside the free-form parameter schema, so checking the request's own number
    // fields is not enough to find it.
    badSchema.tools = std::vector<OpenAITool>{{"function", {"t", "d", json{{"x", std::nan("")}}}}};
    EXPECT_THROW(badSchema.encode(), WireEncodingError);

    ChatCompletionRequest notUtf8;
    // C3 announces a two-byte UTF-8 character, but 28 is an ordinary bracket and not a
    // continuation byte, so the text is not valid UTF-8.
    notUtf8.messages = {{"user", std::string("\xC3\x28"), std::nullopt, std::nullopt}};
    EXPECT_THROW(notUtf8.encode(), WireEncodingError);
}

// ---- Reading replies ----

const char* const validReply = R"({"id":"r1","object":"chat.completion","created":1700000000,"model":"gpt-4",
  "choices":[{"index":0,"message":{"role":"assistant","content":"hi"},"finish_reason":"stop"}]})";


TEST(ChatCompletionResponseReading, ReadsAFullReply)
{
    // Keys the reader does not know appear at several depths: "unlisted" at the top, "extra" in
    // the choice, "x" in the tool call and "details" in the usage. All have to be skipped without
    // failing the reply.
    const auto response = ChatCompletionResponse::decode(R"({"id":"r1","object":"chat.completion","created":5,"model":"gpt-4",
      "unlisted":{"x":1},
      "choices":[{"index":0,"extra":true,"message":{"role":"assistant","content":null,"refusal":null,
        "tool_calls":[{"id":"c1","type":"function","function":{"name":"f","arguments":"{\"a\":1}"},"x":2}]},
        "finish_reason":"tool_calls"}],
      "usage":{"prompt_tokens":3,"completion_tokens":4,"total_tokens":7,"details":{}}})");
    EXPECT_EQ(response.id, "r1");
    EXPECT_EQ(response.created, 5);
    ASSERT_EQ(response.choices.size(), 1u);
    const auto& message = response.choices[0].message;
    // A null content reads as absent, not as an empty string.
    EXPECT_FALSE(message.content.has_value());
    ASSERT_TRUE(message.toolCalls.has_value());
    ASSERT_EQ(message.toolCalls->size(), 1u);
    // The arguments stay the text the model sent; decoding the reply takes off the outer escaping
    // but does not parse them.
    EXPECT_EQ((*message.toolCalls)[0].function.arguments, "{\"a\":1}");
    ASSERT_TRUE(response.usage.has_value());
    EXPECT_EQ(response.usage->totalTokens, 7);
}

struct ReplyCase {
    const char* name;
    std::string body;
    // True means decoding must not throw; false means it must throw WireFormatError. The values
    // read are not compared in this table.
    bool reads;
};

// Found by the test framework through the argument's type, so a failure shows the case name and
// not the raw bytes of the struct.
void PrintTo(const ReplyCase& test, std::ostream* out)
{
    *out << test.name;
}

class ChatCompletionResponseCases : public testing::TestWithParam<ReplyCase> {};

TEST_P(ChatCompletionResponseCases, ReadsOrFailsAsWhole)
{
    if (GetParam().reads)
        EXPECT_NO_THROW(ChatCompletionResponse::decode(GetParam().body));
    else
        EXPECT_THROW(ChatCompletionResponse::decode(GetParam().body), WireFormatError);
}

// Pastes its arguments in as raw JSON. The rest must start with its own comma, and created carries
// its own quotes if it is to be text: "1" gives a number, "\"1\"" a string.
std::string reply(const std::string& choices, const std::string& rest = "", const std::string& created = "1")
{
    return R"({"id":"r","object":"chat.completion","created":)" + created + R"(,"model":"m","choices":)" + choices + rest + "}";
}
const std::string okChoice = R"([{"index":0,"message":{"role":"assistant","content":"x"},"finish_reason":"stop"}])";

// Created must be a whole number that fits a signed 64-bit integer: 3.0 is read and 1.5 is not,
// 9223372036854775807 is the largest value accepted and one more is refused. A null usage counts
// as missing, but a usage without its total fails the reply. The finish reason is required here
// and may not be null, which differs from stream chunks.
INSTANTIATE_TEST_SUITE_P(
    Rules, ChatCompletionResponseCases,
    testing::Values(
        ReplyCase{"WithoutUsage", reply(okChoice), true},
        ReplyCase{"UsageNull", reply(okChoice, R"(,"usage":null)"), true},
        ReplyCase{"UsageWithoutTotal", reply(okChoice, R"(,"usage":{"prompt_tokens":1,"completion_tokens":2})"), false},
        ReplyCase{"EmptyChoices", reply("[]"), true},
        ReplyCase{"FinishReasonNull", reply(R"([{"index":0,"message":{"role":"assistant"},"finish_reason":null}])"), false},
        ReplyCase{"FinishReasonMissing", reply(R"([{"index":0,"message":{"role":"assistant"}}])"), false},
        ReplyCase{"CreatedWhole", reply(okChoice, "", "3.0"), true},
        ReplyCase{"CreatedNotWhole", reply(okChoice, "", "1.5"), false},
        ReplyCase{"CreatedAsText", reply(okChoice, "", "\"1\""), false},
        ReplyCase{"CreatedBeyond64Bits", reply(okChoice, "", "9223372036854775808"), false},
        ReplyCase{"CreatedLargest", reply(okChoice, "", "9223372036854775807"), true},
        ReplyCase{"ContentOfAnotherType", reply(R"([{"index":0,"message":{"role":"assistant","content":5},"finish_reason":"stop"}])"), false},
        ReplyCase{"BrokenToolCallFailsTheWhole", reply(R"([{"index":0,"message":{"role":"assistant","tool_calls":[{"id":"c","type":"function"}]},"finish_reason":"stop"}])"), false},
        ReplyCase{"KeysMatchExactly", R"({"ID":"r","object":"o","created":1,"model":"m","choices":[]})", false},
        ReplyCase{"NotJson", "{oops", false},
        ReplyCase{"NotAnObject", "[]", false}),
    [](const testing::TestParamInfo<ReplyCase>& info) { return info.param.name; });

// ---- Reading stream chunks ----

TEST(ChatCompletionChunkReading, ReadsFragmentsAndIgnoresUnlistedKeys)
{
    const auto chunk = ChatCompletionChunk::decode(R"({"id":"c","object":"chat.completion.chunk","created":1,"model":"m","usage":{"x":1},
      "choices":[{"index":0,"delta":{"tool_calls":[{"index":1,"function":{"arguments":"{\"a"}}]},"finish_reason":null}]})");
    // Fatal, because the next line indexes the first choice and goes straight through its optional
    // tool calls.
    ASSERT_EQ(chunk.choices.size(), 1u);
    const auto& fragment = (*chunk.choices[0].delta.toolCalls)[0];
    // The fragment's own index is 1 although it is the first in the list, so the index must be
    // taken from the JSON and not from the position.
    EXPECT_EQ(fragment.index, 1);
    EXPECT_FALSE(fragment.id.has_value());
    EXPECT_FALSE(fragment.type.has_value());
    EXPECT_FALSE(fragment.function->name.has_value());
    // A fragment may stop in the middle of the arguments. Text such as {"a is not valid JSON by
    // itself and has to be kept as it came.
    EXPECT_EQ(fragment.function->arguments, "{\"a");
    EXPECT_FALSE(chunk.choices[0].finishReason.has_value());
}

TEST(ChatCompletionChunkReading, AnEmptyDeltaReadsWithEverythingAbsent)
{
    const auto chunk = ChatCompletionChunk::decode(
        R"({"id":"c","object":"o","created":1,"model":"m","choices":[{"index":0,"delta":{}}]})");
    const auto& delta = chunk.choices[0].delta;
    // Each operand is an optional tested for presence, so one present field would be enough to
    // fail this.
    EXPECT_FALSE(delta.role || delta.content || delta.toolCalls);
}

TEST(ChatCompletionChunkReading, MissingRequiredKeysFailTheChunk)
{
    // The choice lacks its delta here; an empty delta, as in the test above, would be accepted.
    EXPECT_THROW(ChatCompletionChunk::decode(R"({"id":"c","object":"o","created":1,"model":"m","choices":[{"index":0}]})"),
                 WireFormatError);
    EXPECT_THROW(ChatCompletionChunk::decode(R"({"id":"c","object":"o","created":1,"choices":[]})"), WireFormatError);
    // The tool call index is the text "0" instead of a number. The error lies deep inside, yet the
    // whole chunk is refused.
    EXPECT_THROW(ChatCompletionChunk::decode(
                     R"({"id":"c","object":"o","created":1,"model":"m","choices":[{"index":0,"delta":{"tool_calls":[{"index":"0"}]}}]})"),
                 WireFormatError);
}

// The direct reader of chunk text must read and refuse exactly as the reader of a parsed document.
struct ChunkCase {
    const char* name;
    std::string payload;
    // True means both readers must accept the payload and give equal chunks; false means both must
    // throw WireFormatError.
    bool reads;
};

void PrintTo(const ChunkCase& test, std::ostream* out)
{
    *out << test.name;
}

class ChatCompletionChunkCases : public testing::TestWithParam<ChunkCase> {};

// Turns a chunk into text so that two chunks can be compared with a readable difference on
// failure. Present fields are written and absent ones left out, which keeps an absent value
// distinct from an empty one.
std::string describeChunk(const ChatCompletionChunk& chunk)
{
    json out = {{"id", chunk.id}, {"object", chunk.object}, {"created", chunk.created}, {"model", chunk.model}};
    for (const auto& choice : chunk.choices) {
        json c = {{"index", choice.index}};
        if (choice.finishReason) c["finish_reason"] = *choice.finishReason;
        if (choice.delta.role) c["role"] = *choice.delta.role;
        if (choice.delta.content) c["content"] = *choice.delta.content;
        if (choice.delta.refusal) c["refusal"] = *choice.delta.refusal;
        if (choice.delta.toolCalls) {
            // Set even when the list is empty, so that an empty list of calls does not look like
            // an absent one.
            c["tool_calls"] = json::array();
            for (const auto& call : *choice.delta.toolCalls) {
                // Starts as an object so that a fragment without fields prints as {} and not as
                // null.
                json t = json::object();
                if (call.index) t["index"] = *call.index;
                if (call.id) t["id"] = *call.id;
                if (call.type) t["type"] = *call.type;
                if (call.function) {
                    // Marks a function that is present but has neither name nor arguments, as in
                    // the row with unlisted keys at every level.
                    t["function"] = json::object();
                    if (call.function->name) t["function"]["name"] = *call.function->name;
                    if (call.function->arguments) t["function"]["arguments"] = *call.function->arguments;
                }
                c["tool_calls"].push_back(t);
            }
        }
        // The first push turns the missing entry into an array, so a chunk without choices has no
        // such key in the text.
        out["choices"].push_back(c);
    }
    return out.dump();
}

TEST_P(ChatCompletionChunkCases, TextAndDocumentReadersAgree)
{
    const ChunkCase& test = GetParam();
    if (!test.reads) {
        EXPECT_THROW(ChatCompletionChunk::decode(test.payload), WireFormatError);
        // The document goes through wire::parseDocument here because broken text must also end in
        // WireFormatError; the plain json::parse would throw the library's own exception type.
        EXPECT_THROW(ChatCompletionChunk::fromJson(wire::parseDocument(test.payload)), WireFormatError);
        // A refused payload yields no chunks to compare.
        return;
    }
    const ChatCompletionChunk direct = ChatCompletionChunk::decode(test.payload);
    // This branch holds payloads expected to be readable, so the library's parser serves as an
    // independent way to the document.
    const ChatCompletionChunk viaDocument = ChatCompletionChunk::fromJson(json::parse(test.payload));
    EXPECT_EQ(describeChunk(direct), describeChunk(viaDocument));
}

// The head replaces everything before the choices, which lets a row drop or change one required
// key. With the defaults, "[]" gives a valid chunk with no choices.
std::string chunkWith(const std::string& choices, const std::string& head = R"("id":"c","object":"o","created":1,"model":"m")")
{
    return "{" + head + R"(,"choices":)" + choices + "}";
}

// Null counts as absent for optional fields but fails a required one such as id.
// 18446744073709551615 is too large for a signed 64-bit created. The nesting rows put 100 and 200
// lists inside the outer object, so 101 levels pass the limit of 128 and 201 do not. 1e400 exceeds
// the largest double, about 1.8e308, and is refused even though it stands under a key the reader
// otherwise skips.
INSTANTIATE_TEST_SUITE_P(
    Rules, ChatCompletionChunkCases,
    testing::Values(
        ChunkCase{"Content", chunkWith(R"([{"index":0,"delta":{"role":"assistant","content":"Hi"},"finish_reason":null}])"), true},
        ChunkCase{"ToolFragments", chunkWith(R"([{"index":0,"delta":{"tool_calls":[{"index":0,"id":"a","type":"function","function":{"name":"f","arguments":""}},{"index":1,"function":{"arguments":"{}"}}]}}])"), true},
        ChunkCase{"UnlistedKeysAtEveryLevel", chunkWith(R"([{"x":[1,{"y":[]}],"index":0,"logprobs":null,"delta":{"z":{"a":[null]},"tool_calls":[{"q":1,"function":{"w":true}}]}}])", R"("id":"c","usage":{"a":1},"object":"o","created":1,"model":"m","system_fingerprint":null)"), true},
        ChunkCase{"NullOptionalsAbsent", chunkWith(R"([{"index":0,"delta":{"role":null,"content":null,"tool_calls":null},"finish_reason":null}])"), true},
        ChunkCase{"EmptyChoices", chunkWith("[]"), true},
        ChunkCase{"WholeFloatCreated", chunkWith("[]", R"("id":"c","object":"o","created":2.0,"model":"m")"), true},
        ChunkCase{"FractionCreated", chunkWith("[]", R"("id":"c","object":"o","created":2.5,"model":"m")"), false},
        ChunkCase{"HugeCreated", chunkWith("[]", R"("id":"c","object":"o","created":18446744073709551615,"model":"m")"), false},
        ChunkCase{"ModelMissing", chunkWith("[]", R"("id":"c","object":"o","created":1)"), false},
        ChunkCase{"IdNull", chunkWith("[]", R"("id":null,"object":"o","created":1,"model":"m")"), false},
        ChunkCase{"ChoicesNotAList", chunkWith("{}"), false},
        ChunkCase{"ChoiceWithoutDelta", chunkWith(R"([{"index":0}])"), false},
        ChunkCase{"ChoiceNotARecord", chunkWith("[1]"), false},
        ChunkCase{"DeltaNotARecord", chunkWith(R"([{"index":0,"delta":[]}])"), false},
        ChunkCase{"ContentNotText", chunkWith(R"([{"index":0,"delta":{"content":1}}])"), false},
        ChunkCase{"ContentAList", chunkWith(R"([{"index":0,"delta":{"content":["a"]}}])"), false},
        ChunkCase{"FragmentIndexText", chunkWith(R"([{"index":0,"delta":{"tool_calls":[{"index":"0"}]}}])"), false},
        ChunkCase{"FragmentNull", chunkWith(R"([{"index":0,"delta":{"tool_calls":[null]}}])"), false},
        ChunkCase{"FunctionNotARecord", chunkWith(R"([{"index":0,"delta":{"tool_calls":[{"function":"f"}]}}])"), false},
        ChunkCase{"ErrorObject", R"({"error":{"message":"boom"}})", false},
        ChunkCase{"TopLevelList", "[]", false},
        ChunkCase{"TopLevelNumber", "5", false},
        ChunkCase{"BrokenJson", R"({"id":"c",)", false},
        ChunkCase{"TrailingText", chunkWith("[]") + " x", false},
        ChunkCase{"Empty", "", false},
        ChunkCase{"Refusal", chunkWith(R"([{"index":0,"delta":{"content":null,"refusal":"No."}}])"), true},
        ChunkCase{"RefusalNotText", chunkWith(R"([{"index":0,"delta":{"refusal":1}}])"), false},
        // Network JSON nests at most 128 levels, also under keys the reader skips.
        ChunkCase{"NestedWithinTheLimit", chunkWith("[]", R"("id":"c","object":"o","created":1,"model":"m","x":)" + std::string(100, '[') + std::string(100, ']')), true},
        ChunkCase{"NestedBeyondTheLimit", chunkWith("[]", R"("id":"c","object":"o","created":1,"model":"m","x":)" + std::string(200, '[') + std::string(200, ']')), false},
        ChunkCase{"NumberBeyondADouble", chunkWith("[]", R"("id":"c","object":"o","created":1,"model":"m","x":1e400)"), false}),
    [](const testing::TestParamInfo<ChunkCase>& info) { return info.param.name; });

} // namespace
