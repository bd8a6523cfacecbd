/*
 * Runs OpenAIModel against a local HTTP server that plays scripted replies and records what it
 * receives, so the tests see both the request as sent and what the model makes of each answer.
 * Each server is given one reply per call the test makes to it. Request tests compare the recorded
 * body with expected JSON; reply tests wrap a message in a chat completion and look at the
 * resulting response or error. A further group makes the server echo the API key in awkward forms
 * and checks that no error carries it. The last tests register the model's factories and look at
 * the clients they give.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LocalHttpServer.h"
#include "ModelProviderTestAccess.h"

#include <agent_sdk/ChatCompletionsJson.h>
#include <agent_sdk/OpenAIModel.h>

using namespace agent_sdk;
using agent_sdk_test::LocalHttpServer;
using agent_sdk_test::ScriptedReply;
using nlohmann::json;

namespace {

// Both arguments are pasted in as raw JSON text without escaping, which lets tests slip in bytes
// or numbers that a JSON library would not write. Text given as rest lands after the choices
// array, so it must start with a comma, as in ,"usage":{...}.
std::string replyBody(const std::string& message, const std::string& rest = "")
{
    return R"({"id":"r","object":"chat.completion","created":1,"model":"gpt-4","choices":[{"index":0,"message":)"
        + message + R"(,"finish_reason":"stop"}])" + rest + "}";
}

const std::string helloReply = replyBody(R"({"role":"assistant","content":"Hello"})");

ModelSettings settingsFor(const std::string& model)
{
    ModelSettings settings;
    settings.modelName = model;
    return settings;
}

// Sends one plain request through a local server and returns what the server received.
agent_sdk_test::RecordedRequest sentRequest(const std::vector<Message>& messages, const ModelSettings& settings,
                                            const std::vector<ToolDefinition>& tools = {})
{
    LocalHttpServer server({ScriptedReply::json(helloReply)});
    OpenAIModel model("key-1", server.baseUrl());
    model.getResponse(messages, settings, tools);
    // The recorded requests are copied, so they remain usable after the server is gone at the end
    // of this function.
    const auto requests = server.requests();
    // ASSERT_EQ cannot be used in a function that returns a value. If nothing was recorded, the
    // test goes on and at(0) throws instead of reading past the end.
    EXPECT_EQ(requests.size(), 1u);
    return requests.at(0);
}

TEST(OpenAIModelRequest, PostsToTheEndpointWithTheKeyAndOnlyTheSetMembers)
{
    const auto request = sentRequest({Message::user("Hi")}, settingsFor("gpt-4-turbo"));
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/v1/chat/completions");
    EXPECT_EQ(request.header("authorization"), "Bearer key-1");
    EXPECT_EQ(request.header("content-type"), "application/json");
    // Comparing whole parsed bodies ignores the order of members but catches any extra one, such
    // as a null temperature for a setting that was never given. The stream member is written even
    // though no setting asks for it.
    EXPECT_EQ(json::parse(request.body),
              json::parse(R"({"model":"gpt-4-turbo","messages":[{"role":"user","content":"Hi"}],"stream":false})"));
}

TEST(OpenAIModelRequest, ABaseAddressEndingInASlashGivesTwoSlashes)
{
    LocalHttpServer server({ScriptedReply::json(helloReply)});
    // The address is joined as given: /v1/ followed by /chat/completions makes
    // /v1//chat/completions, with no slash trimmed.
    OpenAIModel model("test-key-0", server.baseUrl() + "/");
    model.getResponse({Message::user("Hi")}, settingsFor("m"));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].path, "/v1//chat/completions");
}

TEST(OpenAIModelRequest, MapsRolesContentToolResultsToolCallsToolsAndSettings)
{
    ModelSettings settings = settingsFor("gpt-4");
    settings.temperature = 0.25;
    settings.topP = 0.5;
    settings.maxTokens = 64;
    settings.seed = 9;
    settings.responseFormat = ModelSettings::ResponseFormat::json;
    // This entry has no counterpart in the expected body below, so the test also pins that
    // additional parameters are not written to the request.
    settings.additionalParameters = {{"user", "x"}};
    // What decides on tool_call_id is the kind of content, not the role: the user message holding
    // a result gets call_9, while the tool message holding plain text gets no id.
    const std::vector<Message> messages = {
        Message::system("sys"),
        Message::user("What time is it?"),
        Message::assistant("", {ModelResponse::ToolCall("call_1", "getCurrentTime", {{"zone", "UTC"}})}),
        Message(Message::Role::tool, MessageContent::toolResults({"call_1", "12:00"})),
        Message(Message::Role::tool, MessageContent::text("plain tool text")),
        Message(Message::Role::user, MessageContent::toolResults({"call_9", "r"})),
    };
    const std::vector<ToolDefinition> tools = {ToolDefinition(
        "getCurrentTime", "Get the current time",
        json{{"type", "object"}, {"properties", {{"zone", {{"type", "string"}, {"description", "IANA zone"}}}}},
             {"required", json::array({"zone"})}})};

    const json body = json::parse(sentRequest(messages, settings, tools).body);
    // The arguments of a tool call travel as a string that itself contains JSON, hence the escaped
    // quotes around zone. The assistant's empty content is written as an empty string, not left
    // out.
    EXPECT_EQ(body, json::parse(R"({
        "model": "gpt-4",
        "messages": [
            {"role": "system", "content": "sys"},
            {"role": "user", "content": "What time is it?"},
            {"role": "assistant", "content": "", "tool_calls": [
                {"id": "call_1", "type": "function", "function": {"name": "getCurrentTime", "arguments": "{\"zone\":\"UTC\"}"}}]},
            {"role": "tool", "content": "12:00", "tool_call_id": "call_1"},
            {"role": "tool", "content": "plain tool text"},
            {"role": "user", "content": "r", "tool_call_id": "call_9"}
        ],
        "tools": [{"type": "function", "function": {"name": "getCurrentTime", "description": "Get the current time",
                   "parameters": {"type": "object", "properties": {"zone": {"type": "string", "description": "IANA zone"}},
                                  "required": ["zone"]}}}],
        "temperature": 0.25, "top_p": 0.5, "max_tokens": 64,
        "response_format": {"type": "json_object"}, "seed": 9, "stream": false
    })"));
}

TEST(OpenAIModelRequest, TextResponseFormatIsWrittenAsText)
{
    ModelSettings settings = settingsFor("m");
    settings.responseFormat = ModelSettings::ResponseFormat::text;
    const json body = json::parse(sentRequest({}, settings).body);
    EXPECT_EQ(body["response_format"], json::parse(R"({"type":"text"})"));
    // No messages still gives an empty array, whereas no tools leaves the member out altogether.
    EXPECT_EQ(body["messages"], json::array());
    EXPECT_FALSE(body.contains("tools"));
}

TEST(OpenAIModelRequest, ARequestThatCannotBeWrittenIsNotSent)
{
    LocalHttpServer server({ScriptedReply::json(helloReply)});
    OpenAIModel model("test-key-0", server.baseUrl());
    ModelSettings settings = settingsFor("m");
    // JSON has no way to write infinity, and nlohmann::json would quietly put null in its place.
    // The call must therefore fail while the body is being written, before the server sees
    // anything.
    settings.temperature = std::numeric_limits<double>::infinity();
    EXPECT_THROW(model.getResponse({Message::user("Hi")}, settings), WireEncodingError);
    EXPECT_TRUE(server.requests().empty());
}

// ---- Replies ----

struct RefusalCase {
    // Used as part of the test's name, so it must be unique among the cases and made only of
    // characters that GoogleTest allows there.
    const char* name;
    int status;
    std::string body;
    // The same as the body, except where the body cannot be shown as text.
    std::string expectedMessage;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RefusalCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const RefusalCase& test, std::ostream* out)
{
    *out << test.name;
}

class OpenAIModelRefusals : public testing::TestWithParam<RefusalCase> {};

// The error must keep the server's status and its body as received, since the body is often the
// only explanation the user gets. The key used for the call must not be in the text.
TEST_P(OpenAIModelRefusals, FailWithRequestFailedCarryingStatusAndBody)
{
    const RefusalCase& test = GetParam();
    LocalHttpServer server({ScriptedReply::json(test.body, test.status)});
    OpenAIModel model("key-2", server.baseUrl());
    try {
        model.getResponse({Message::user("Hi")}, settingsFor("m"));
        FAIL() << "expected requestFailed";
    } catch (const OpenAIModelError& error) {
        EXPECT_EQ(error.errorCase(), OpenAIModelError::Case::requestFailed);
        EXPECT_EQ(error.statusCode(), test.status);
        EXPECT_EQ(error.message(), test.expectedMessage);
        EXPECT_EQ(std::string(error.what()).find("key-2"), std::string::npos);
    }
}

// A status of 201 fails even with a perfectly readable answer, so a 2xx status alone is not
// enough. An empty body stays an empty message; only the body that is not UTF-8 is replaced by a
// fixed text.
INSTANTIATE_TEST_SUITE_P(
    Statuses, OpenAIModelRefusals,
    testing::Values(RefusalCase{"CreatedIsNotOk", 201, helloReply, helloReply},
                    RefusalCase{"ServerErrorWithEmptyBody", 500, "", ""},
                    RefusalCase{"BodyNotUtf8", 500, "\xFF\xFE oops", "Unknown error"},
                    RefusalCase{"Unauthorized", 401, R"({"error":{"message":"Incorrect API key provided"}})",
                                R"({"error":{"message":"Incorrect API key provided"}})"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// ---- The key never leaves in an error ----

const std::string secretKey = "sk-proj-A1b2/C3d4\\E5f6\"G7";

// What an echoing server might say: the key as sent, inside JSON text, and with escaped slashes.
std::vector<std::string> echoesOfTheKey()
{
    // The key holds a slash, a backslash and a quote, so its JSON form differs from the key
    // itself: dump() escapes the backslash and the quote but leaves the slash alone.
    const std::string inJson = json(secretKey).dump();
    std::string slashesEscaped;
    // The first and last characters are the quotes added by dump(), so they are skipped. JSON also
    // allows a slash to be written as \/, which turns b2/C3 into b2\/C3, a third spelling of the
    // same key.
    for (const char c : inJson.substr(1, inJson.size() - 2)) {
        if (c == '/')
            slashesEscaped += '\\';
        slashesEscaped += c;
    }
    // Each entry needs something different from the blanking: a plain match, a match on the JSON
    // spelling, one with escaped slashes, one with text beyond a NUL, and one where the last three
    // characters, a quote and G7, are missing.
    return {"Authorization: Bearer " + secretKey, json{{"headers", {{"Authorization", "Bearer " + secretKey}}}}.dump(),
            "{\"authorization\":\"Bearer " + slashesEscaped + "\"}",
            // a NUL after the key, where the error's what() text ends
            "Authorization: Bearer " + secretKey + std::string(1, '\0') + std::string(200, 'x'),
            // the key cut short by whoever quoted it
            "Authorization: Bearer " + secretKey.substr(0, secretKey.size() - 3)};
}

void expectNoKeyIn(const OpenAIModelError& error)
{
    // The message is checked as well as what(), because what() is a C string and ends at the first
    // NUL. The two fragments, one near the start of the key and one at its end, contain nothing
    // that JSON escapes, so they would be found in any of the spellings, even after a partial
    // removal.
    for (const std::string& text : {std::string(error.what()), error.message()}) {
        EXPECT_EQ(text.find("A1b2"), std::string::npos) << text;
        EXPECT_EQ(text.find("G7"), std::string::npos) << text;
    }
}

// The error one plain call against a server playing `reply` fails with.
OpenAIModelError plainCallError(const ScriptedReply& reply, const std::string& key)
{
    LocalHttpServer server({reply});
    OpenAIModel model(key, server.baseUrl());
    try {
        model.getResponse({Message::user("Hi")}, settingsFor("m"));
    } catch (const OpenAIModelError& error) {
        // The error is returned by value, so it outlives the server and the model. Errors of other
        // types are not caught here and pass on to the test.
        return error;
    }
    // A call that succeeds has no error to return, so this exception makes the test fail.
    throw std::runtime_error("the call did not fail");
}

TEST(OpenAIModelKey, ARefusalBodyThatEchoesTheKeyHasItBlankedOut)
{
    for (const std::string& echo : echoesOfTheKey()) {
        const OpenAIModelError error = plainCallError(ScriptedReply::json(echo, 401), secretKey);
        EXPECT_EQ(error.errorCase(), OpenAIModelError::Case::requestFailed);
        EXPECT_EQ(error.statusCode(), 401);
        expectNoKeyIn(error);
        // Finding the marker shows that the key was cut out of the text. The check above alone
        // would also pass if the whole body had been thrown away.
        EXPECT_NE(error.message().find("[API key removed]"), std::string::npos) << error.message();
    }
}

TEST(OpenAIModelKey, ToolArgumentsQuotingTheKeyDoNotCarryItIntoTheParseError)
{
    // The parser's error quotes the text it read up to the failure: here the whole unfinished string.
    const std::string quotedKey = json("Bearer " + secretKey).dump();
    // Dropping the closing quote leaves the string unfinished, so the parser reads through the
    // whole key before it fails.
    const std::string arguments = "{\"auth\":" + quotedKey.substr(0, quotedKey.size() - 1);
    const OpenAIModelError error = plainCallError(
        ScriptedReply::json(replyBody(
            json{{"role", "assistant"},
                 {"tool_calls", {{{"id", "c"}, {"type", "function"}, {"function", {{"name", "f"}, {"arguments", arguments}}}}}}}
                .dump())),
        secretKey);
    EXPECT_EQ(error.errorCase(), OpenAIModelError::Case::invalidToolCallArguments);
    expectNoKeyIn(error);
}

TEST(OpenAIModelKey, AKeyWithALineBreakIsRefusedBeforeAnythingIsSent)
{
    // A line break inside a header value would end the Authorization line and let the rest of the
    // key be read as a header of its own. The last key shows that a lone carriage return at the
    // end is refused too.
    for (const std::string key : {"sk-good\r\nX-Injected: yes", "sk-good\nX-Injected: yes", "sk-good\r"}) {
        // Two replies are ready, one for the plain and one for the streamed call, so a request
        // that did go out would get a proper answer and the test would reach FAIL.
        LocalHttpServer server({ScriptedReply::json(helloReply), ScriptedReply::json(helloReply)});
        OpenAIModel model(key, server.baseUrl());
        for (const bool streamed : {false, true}) {
            try {
                if (streamed)
                    model.getStreamedResponse({Message::user("Hi")}, settingsFor("m"), [](const ModelStreamEvent&) {});
                else
                    model.getResponse({Message::user("Hi")}, settingsFor("m"));
                FAIL() << "expected invalidApiKey";
            } catch (const OpenAIModelError& error) {
                EXPECT_EQ(error.errorCase(), OpenAIModelError::Case::invalidApiKey);
                EXPECT_EQ(std::string(error.what()).find("sk-good"), std::string::npos);
            }
        }
        EXPECT_TRUE(server.requests().empty());
    }
}

TEST(OpenAIModelReply, AnAnswerThatIsNotHttpIsRequestFailedWithStatusZeroAndTheBytes)
{
    // The raw bytes have no HTTP status line, so there is no status to report and 0 stands in for
    // it. The message keeps the bytes as they came, line ending included.
    const OpenAIModelError error = plainCallError(ScriptedReply::raw("SSH-2.0-nothing-like-http\r\n"), "key-3");
    EXPECT_EQ(error.errorCase(), OpenAIModelError::Case::requestFailed);
    EXPECT_EQ(error.statusCode(), 0);
    EXPECT_EQ(error.message(), "SSH-2.0-nothing-like-http\r\n");
}

// Errors from the call are not caught here, so a test can expect them directly around this
// function.
ModelResponse responseFor(const std::string& body)
{
    LocalHttpServer server({ScriptedReply::json(body)});
    OpenAIModel model("test-key-0", server.baseUrl());
    return model.getResponse({Message::user("Hi")}, settingsFor("m"));
}

TEST(OpenAIModelReply, ReadsContentToolCallsAndUsageOfTheFirstChoice)
{
    // The reply is built to tell reading from guessing: the total of 99 does not match 10 + 5 =
    // 15, so it must be taken from the reply and not added up, and the second choice has text that
    // must not show in the content.
    const ModelResponse response = responseFor(
        R"({"id":"r","object":"chat.completion","created":1,"model":"m","choices":[
            {"index":0,"message":{"role":"assistant","content":null,"tool_calls":[
               {"id":"c1","type":"function","function":{"name":"f","arguments":"{\"a\":1,\"b\":[true]}"}},
               {"id":"c2","type":"function","function":{"name":"g","arguments":"[1,2]"}}]},"finish_reason":"tool_calls"},
            {"index":1,"message":{"role":"assistant","content":"second choice"},"finish_reason":"stop"}],
           "usage":{"prompt_tokens":10,"completion_tokens":5,"total_tokens":99}})");
    EXPECT_EQ(response.content(), "");
    ASSERT_EQ(response.toolCalls().size(), 2u);
    EXPECT_EQ(response.toolCalls()[0].id(), "c1");
    EXPECT_EQ(response.toolCalls()[0].name(), "f");
    EXPECT_EQ(json(response.toolCalls()[0].parameters()), json::parse(R"({"a":1,"b":[true]})"));
    // The arguments [1,2] are valid JSON but not an object. The call is kept, with no parameters,
    // where a bare number or string would fail the whole answer.
    EXPECT_TRUE(response.toolCalls()[1].parameters().empty());
    ASSERT_TRUE(response.usage().has_value());
    EXPECT_EQ(response.usage()->totalTokens(), 99);
    EXPECT_FALSE(response.flagged());
    EXPECT_FALSE(response.flaggedReason().has_value());
}

TEST(OpenAIModelReply, APlainAnswerHasNoToolCallsAndNoUsage)
{
    const ModelResponse response = responseFor(helloReply);
    EXPECT_EQ(response.content(), "Hello");
    EXPECT_TRUE(response.toolCalls().empty());
    EXPECT_FALSE(response.usage().has_value());
}

// Bytes that are not UTF-8 are replaced and the rest of the answer kept; the answer says so.
TEST(OpenAIModelReply, BytesThatAreNotUtf8AreReplacedAndTheRestKept)
{
    const ModelResponse response = responseFor(replyBody("{\"role\":\"assistant\",\"content\":\"Hel\xFFlo\"}"));
    // The single bad byte FF becomes U+FFFD, whose UTF-8 form is EF BF BD, and the letters on both
    // sides stay.
    EXPECT_EQ(response.content(), "Hel\xEF\xBF\xBDlo");
    EXPECT_TRUE(response.invalidTextReplaced());
    EXPECT_FALSE(responseFor(helloReply).invalidTextReplaced());
}

// A choice without text is still an answer. Only a reply with no choice at all counts as an empty
// response, as the next test shows.
TEST(OpenAIModelReply, ContentNullWithoutToolCallsIsAnEmptyAnswer)
{
    const ModelResponse response = responseFor(replyBody(R"({"role":"assistant","content":null})"));
    EXPECT_EQ(response.content(), "");
    EXPECT_TRUE(response.toolCalls().empty());
}

TEST(OpenAIModelReply, NoChoicesIsEmptyResponse)
{
    try {
        responseFor(R"({"id":"r","object":"o","created":1,"model":"m","choices":[]})");
        FAIL() << "expected emptyResponse";
    } catch (const OpenAIModelError& error) {
        EXPECT_EQ(error.errorCase(), OpenAIModelError::Case::emptyResponse);
    }
}

TEST(OpenAIModelReply, ABodyThatDoesNotReadFailsWithTheReadersError)
{
    // The three bodies fail at different points: text that is not JSON, valid JSON whose message
    // lacks its role, and bytes that are neither UTF-8 nor JSON. They surface as WireFormatError,
    // so code that catches only OpenAIModelError will not see them.
    EXPECT_THROW(responseFor("{not json"), WireFormatError);
    EXPECT_THROW(responseFor(replyBody(R"({"content":"no role"})")), WireFormatError);
    EXPECT_THROW(responseFor("\xFF\xFE"), WireFormatError);
}

class OpenAIModelBadArguments : public testing::TestWithParam<std::string> {};

TEST_P(OpenAIModelBadArguments, FailTheWholeCall)
{
    // Writing the text as a JSON string keeps the reply itself well formed, so only the arguments
    // inside it are bad. For example, true becomes "true" in quotes.
    const std::string arguments = json(GetParam()).dump();
    try {
        responseFor(replyBody(R"({"role":"assistant","tool_calls":[{"id":"c","type":"function","function":{"name":"f","arguments":)"
                              + arguments + "}}]}"));
        FAIL() << "expected invalidToolCallArguments";
    } catch (const OpenAIModelError& error) {
        EXPECT_EQ(error.errorCase(), OpenAIModelError::Case::invalidToolCallArguments);
        EXPECT_FALSE(error.message().empty());
    }
}

// Bare values are refused because arguments need a container, and {} {} because text follows a
// complete value. The largest double is about 1.8e308, so 1e400 does not fit; the array with
// -1e999 fails for its number, although arrays as such are accepted.
INSTANTIATE_TEST_SUITE_P(Texts, OpenAIModelBadArguments,
                         testing::Values("", "5", "\"text\"", "true", "null", "{\"a\":", "{} {}",
                                         // beyond the range of a double
                                         "{\"a\":1e400}", "[-1e999]"));

TEST(OpenAIModelReply, ARefusalIsTheAnswersTextAndFlagsIt)
{
    const ModelResponse refusal =
        responseFor(replyBody(R"({"role":"assistant","content":null,"refusal":"I can't help with that."})"));
    // The refusal text takes the place of the null content, so a caller that only shows content
    // still has something to show.
    EXPECT_EQ(refusal.content(), "I can't help with that.");
    EXPECT_TRUE(refusal.flagged());
    EXPECT_EQ(refusal.flaggedReason(), "refusal");

    // A refusal member that is present but null does not flag the answer.
    const ModelResponse answer = responseFor(replyBody(R"({"role":"assistant","content":"Yes.","refusal":null})"));
    EXPECT_EQ(answer.content(), "Yes.");
    EXPECT_FALSE(answer.flagged());
}

// JSON nested tens of thousands deep overflowed the stack when copied or written.
TEST(OpenAIModelReply, JsonNestedTooDeepIsRefusedWithTheSdksErrorsNotACrash)
{
    const std::string deep = std::string(50000, '[') + std::string(50000, ']');
    // Here the nesting sits inside the arguments string, so the reply around it is shallow and
    // reads normally. The depth only appears when the arguments are parsed, which is why they need
    // a limit of their own.
    const json deepCall = {{"role", "assistant"},
                           {"tool_calls", {{{"id", "c"}, {"type", "function"},
                                            {"function", {{"name", "f"}, {"arguments", "{\"a\":" + deep + "}"}}}}}}};
    EXPECT_EQ(plainCallError(ScriptedReply::json(replyBody(deepCall.dump())), "key-4").errorCase(),
              OpenAIModelError::Case::invalidToolCallArguments);
    // The deep value is in a member that the response does not use, yet the reply is still
    // refused: the limit covers the whole body and not only the parts that are read.
    EXPECT_THROW(responseFor(replyBody(R"({"role":"assistant","content":"x","extra":)" + deep + "}")), WireFormatError);
    // A number too large for a double is refused in the body as well, with the same kind of error
    // as the nesting.
    EXPECT_THROW(responseFor(replyBody(R"({"role":"assistant","content":"x"})", ",\"usage\":{\"n\":1e400}")),
                 WireFormatError);
    // Nesting that real replies use still reads.
    const std::string moderate = std::string(100, '[') + std::string(100, ']');
    // Together with the cases above, this places the limit somewhere between about a hundred
    // levels and fifty thousand, so it can be tuned without touching the test.
    EXPECT_EQ(responseFor(replyBody(R"({"role":"assistant","content":"x","extra":)" + moderate + "}")).content(), "x");
}

// ---- Registration ----

TEST(OpenAIModelRegistration, RegistersThreeNamesEachGivingANewClientWithTheDefaultAddress)
{
    const auto freshRegistry = ModelProviderTestAccess::makeRegistry();
    ModelProvider& registry = *freshRegistry;
    // Only a key is passed, so the clients take the default address. No request is made here; the
    // test just inspects the clients.
    registry.registerOpenAIModels("key");
    for (const std::string name : {"gpt-4-turbo", "gpt-4", "gpt-3.5-turbo"}) {
        const ModelHandle first = registry.getModel(name);
        const ModelHandle second = registry.getModel(name);
        EXPECT_NE(first, second) << name;
        // The registry hands out the general model type, so the cast shows which class the factory
        // really made. It gives null for any other class, hence the ASSERT before the pointer is
        // used.
        const auto* client = dynamic_cast<OpenAIModel*>(first.get());
        ASSERT_NE(client, nullptr) << name;
        EXPECT_EQ(client->apiBaseURL(), "https://api.openai.com/v1");
        // Every lookup makes a new client, but the clients share one HTTP client.
        EXPECT_EQ(client->urlSession(), HttpClient::shared());
    }
    EXPECT_THROW(registry.getModel("GPT-4"), ModelProviderError);
}

TEST(OpenAIModelRegistration, RegisteringAgainReplacesTheFactoriesAndEarlierClientsKeepTheirKey)
{
    LocalHttpServer server({ScriptedReply::json(helloReply), ScriptedReply::json(helloReply)});
    const auto freshRegistry = ModelProviderTestAccess::makeRegistry();
    ModelProvider& registry = *freshRegistry;
    registry.registerModels(OpenAIModel::factories("first-key", server.baseUrl()));
    // Taken before the second registration, so this client was made by the first factories and
    // must go on using their key.
    const ModelHandle earlier = registry.getModel("gpt-4");
    registry.registerModels(OpenAIModel::factories("second-key", server.baseUrl()));
    // The newer client calls first, so its request is recorded at index 0 and the earlier client's
    // at index 1. The checks below depend on this order.
    registry.getModel("gpt-4")->getResponse({Message::user("a")}, settingsFor("gpt-3.5-turbo"));
    earlier->getResponse({Message::user("b")}, settingsFor("gpt-3.5-turbo"));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("authorization"), "Bearer second-key");
    EXPECT_EQ(requests[1].header("authorization"), "Bearer first-key");
    // The model named in the request is the settings' one, not the registry name.
    EXPECT_EQ(json::parse(requests[0].body)["model"], "gpt-3.5-turbo");
}

} // namespace
