/*
 * Checks how a Tool carries a call from JSON parameters to its handler and how it describes itself
 * to a model. A plain tool hands the dictionary on as it came, while a typed one decodes it into a
 * struct first and turns what the handler returns back into JSON. Decoding comes before the
 * handler, so bad input throws without running it, which the tests prove with a counter the
 * handler holds by reference. Expected schemas are compared as parsed JSON, so their spacing does
 * not matter.
 */
#include <agent_sdk/Tool.h>

#include <gtest/gtest.h>

#include <ostream>

#include <optional>

using namespace agent_sdk;

namespace {

// The context of a call. It has no JSON conversion because it goes to the handler directly, beside
// the decoded input.
struct Caller {
    std::string user;
};

struct Transfer {
    std::string account;
    double amount = 0;
};
// The generated from_json demands every member: a missing amount throws even though the struct
// gives it a default of 0.
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(Transfer, account, amount)

struct Receipt {
    std::string text;
};
// Lets the handler return a Receipt, which the typed tool turns into {"text": ...}.
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(Receipt, text)

struct Optionals {
    std::string mode = "fast";
};
// With this variant a missing member takes its value from a default-constructed Optionals, so an
// empty dictionary decodes to the mode "fast".
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Optionals, mode)

Tool<Caller> transferTool(int& handlerRuns)
{
    // The handler keeps a reference to the counter, so the caller's int must outlive the tool.
    return Tool<Caller>::typed<Transfer>("transfer", "Moves money", [&handlerRuns](const Transfer& input, const Caller& caller) {
        ++handlerRuns;
        // The cast drops the fraction; std::to_string of the double 20 would give "20.000000".
        return Receipt{caller.user + " sent " + std::to_string(static_cast<int>(input.amount)) + " to " + input.account};
    });
}

TEST(Tool, ATypedToolTellsTheModelTheParametersItDeclares)
{
    int handlerRuns = 0;
    const auto handler = [&handlerRuns](const Transfer& input, const Caller&) {
        ++handlerRuns;
        return Receipt{input.account};
    };
    const Tool<Caller> declared = Tool<Caller>::typed<Transfer>(
        "transfer", "Moves money",
        {ToolParameter("account", "Target account", ToolParameterType::string),
         ToolParameter("amount", "How much", ToolParameterType::number)},
        handler);
    ASSERT_EQ(declared.parameters().size(), 2u);
    // Both parameters are required because the last argument of ToolParameter was left out, and
    // "required" lists them in the order of declaration.
    EXPECT_EQ(declared.definition().parametersSchema(), JsonValue::parse(R"({"type":"object","properties":{
        "account":{"type":"string","description":"Target account"},
        "amount":{"type":"number","description":"How much"}},"required":["account","amount"]})"));
    // The amount is a JSON integer and still decodes into the double member.
    EXPECT_EQ(declared({{"account", "A-1"}, {"amount", 5}}, Caller{"ann"}), JsonValue({{"text", "A-1"}}));
    EXPECT_EQ(handlerRuns, 1);

    // Without a parameter list the tool still declares none.
    const Tool<Caller> bare = Tool<Caller>::typed<Transfer>("transfer", "Moves money", handler);
    EXPECT_TRUE(bare.parameters().empty());
    // With no parameters, "properties" is an empty object and not null.
    EXPECT_EQ(bare.definition().parametersSchema()["properties"], JsonValue::object());
}

TEST(Tool, PlainToolReceivesTheParametersUntouched)
{
    JsonDictionary received;
    const Tool<Caller> tool("echo", "Echoes", {ToolParameter("a", "declared", ToolParameterType::string)},
                            [&received](const JsonDictionary& parameters, const Caller& caller) {
                                received = parameters;
                                return JsonValue(caller.user);
                            });
    // The second entry is not declared and holds a null inside an array, so the test fails if a
    // plain tool filters or checks its input by the declared list.
    const JsonDictionary call{{"a", "x"}, {"undeclared", JsonValue::array({1, nullptr})}};
    EXPECT_EQ(tool(call, Caller{"ann"}), "ann");
    EXPECT_EQ(received, call);

    const Tool<Caller> copy = tool;
    EXPECT_EQ(&copy.execute(), &tool.execute()) << "copies share the execute function";
}

// output is read only when decodes is true, so the failing rows leave it empty.
struct TypedInputCase {
    const char* name;
    JsonDictionary parameters;
    bool decodes;
    const char* output;
};

// Test names, not bytes, in the test listing.
void PrintTo(const TypedInputCase& c, std::ostream* out)
{
    *out << c.name;
}


class TypedToolInput : public ::testing::TestWithParam<TypedInputCase> {};

TEST_P(TypedToolInput, DecodesOrFailsBeforeTheHandler)
{
    int handlerRuns = 0;
    const Tool<Caller> tool = transferTool(handlerRuns);
    EXPECT_TRUE(tool.parameters().empty());
    const TypedInputCase& c = GetParam();
    if (c.decodes) {
        EXPECT_EQ(tool(c.parameters, Caller{"ann"}), JsonValue({{"text", c.output}}));
        EXPECT_EQ(handlerRuns, 1);
    } else {
        // The base exception covers the different errors of the library, such as a missing member
        // and a wrong type.
        EXPECT_THROW(tool(c.parameters, Caller{"ann"}), nlohmann::json::exception);
        EXPECT_EQ(handlerRuns, 0);
    }
}

// Extra members are ignored, even a null one, but a null in a needed member fails. The bytes
// \xff\xfe make a valid std::string but not valid UTF-8, which the JSON library rejects when it
// serialises, and that too must happen before the handler runs.
INSTANTIATE_TEST_SUITE_P(
    BadInput, TypedToolInput,
    ::testing::Values(
        TypedInputCase{"Complete", {{"account", "B-1"}, {"amount", 20}}, true, "ann sent 20 to B-1"},
        TypedInputCase{"ExtraMembersIgnored", {{"account", "B-1"}, {"amount", 5}, {"memo", "rent"}, {"x", nullptr}}, true, "ann sent 5 to B-1"},
        TypedInputCase{"MemberMissing", {{"account", "B-1"}}, false, ""},
        TypedInputCase{"EmptyDictionary", {}, false, ""},
        TypedInputCase{"WrongType", {{"account", "B-1"}, {"amount", "twenty"}}, false, ""},
        TypedInputCase{"NullMember", {{"account", nullptr}, {"amount", 1}}, false, ""},
        TypedInputCase{"InvalidUtf8DoesNotSerialise", {{"account", std::string("\xff\xfe")}, {"amount", 1}}, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Tool, EmptyParametersDecodeWhenEveryMemberMayBeAbsent)
{
    const auto tool = Tool<Caller>::typed<Optionals>("mode", "", [](const Optionals& input, const Caller&) { return input.mode; });
    EXPECT_EQ(tool({}, Caller{}), "fast");
}

TEST(Tool, HandlerErrorsPassUnchanged)
{
    // The return type is spelled out because a body that only throws would be deduced as void,
    // leaving no result type to turn into JSON. The exception is not one of the JSON library's, so
    // the test can tell it from a decoding error.
    const auto tool = Tool<Caller>::typed<Optionals>("fails", "", [](const Optionals&, const Caller&) -> int {
        throw std::invalid_argument("no such mode");
    });
    EXPECT_THROW(tool({}, Caller{}), std::invalid_argument);
}

TEST(Tool, DefinitionDescribesTheDeclaredParametersAsJsonSchema)
{
    // The false makes "paths" optional, which shows only in its absence from "required". Its array
    // type also brings an empty "items" into the schema, meaning elements of any kind.
    const Tool<Caller> tool("search", "Searches files",
                            {ToolParameter("query", "What to find", ToolParameterType::string),
                             ToolParameter("paths", "Where", ToolParameterType::array, false),
                             ToolParameter("limit", "How many", ToolParameterType::number)},
                            [](const JsonDictionary&, const Caller&) { return JsonValue(); });
    const ToolDefinition definition = tool.definition();
    EXPECT_EQ(definition.name(), "search");
    EXPECT_EQ(definition.description(), "Searches files");
    EXPECT_EQ(definition.parametersSchema(), JsonValue::parse(R"({
        "type": "object",
        "properties": {
            "query": {"type": "string", "description": "What to find"},
            "paths": {"type": "array", "description": "Where", "items": {}},
            "limit": {"type": "number", "description": "How many"}
        },
        "required": ["query", "limit"]
    })"));
    // A tool without parameters still gives a complete object schema, with both "properties" and
    // "required" present and empty.
    EXPECT_EQ(Tool<Caller>::typed<Optionals>("t", "", [](const Optionals&, const Caller&) { return 1; }).definition().parametersSchema(),
              JsonValue::parse(R"({"type": "object", "properties": {}, "required": []})"));
}

TEST(ToolParameterType, TextsAreJsonSchemaTypeNames)
{
    // These texts go into the "type" members of the schema, so they must match the JSON Schema
    // names letter for letter.
    EXPECT_EQ(toolParameterTypeText(ToolParameterType::string), "string");
    EXPECT_EQ(toolParameterTypeText(ToolParameterType::number), "number");
    EXPECT_EQ(toolParameterTypeText(ToolParameterType::boolean), "boolean");
    EXPECT_EQ(toolParameterTypeText(ToolParameterType::array), "array");
    EXPECT_EQ(toolParameterTypeText(ToolParameterType::object), "object");
}

}  // namespace
