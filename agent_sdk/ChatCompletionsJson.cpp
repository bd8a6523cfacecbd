/*
 * Holds the helpers with which the chat completion types read JSON. Key lookup treats a missing
 * key and a null value alike, and the typed readers built on it name the offending key when they
 * throw. Text is scanned for its nesting depth before it is parsed; one parsing function throws on
 * failure, the other returns a discarded value.
 */
#include <agent_sdk/ChatCompletionsJson.h>

#include <cmath>
#include <limits>

namespace agent_sdk::wire {

namespace {
std::string quoted(const char* key)
{
    return std::string("\"") + key + "\"";
}
} // namespace

const nlohmann::json& requireObject(const nlohmann::json& value, const char* what)
{
    if (!value.is_object())
        throw WireFormatError(std::string(what) + " is not a JSON object");
    return value;
}

// The pointer leads into object and lasts only as long as that element does. On a value that is
// not an object, find gives end and the key merely looks absent, so callers run requireObject
// first.
const nlohmann::json* optionalMember(const nlohmann::json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return nullptr;
    return &*found;
}

const nlohmann::json& requiredMember(const nlohmann::json& object, const char* key)
{
    const nlohmann::json* value = optionalMember(object, key);
    if (!value)
        throw WireFormatError(quoted(key) + " is missing or null");
    return *value;
}

std::string readString(const nlohmann::json& value, const char* key)
{
    if (!value.is_string())
        throw WireFormatError(quoted(key) + " is not a text");
    return value.get<std::string>();
}

std::int64_t readInteger(const nlohmann::json& value, const char* key)
{
    // is_number_integer is true for unsigned numbers as well, so the second test leaves the signed
    // ones, which fit without a range check.
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        // Without this check 9223372036854775808 would turn negative in the cast.
        if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            throw WireFormatError(quoted(key) + " lies beyond the 64-bit integer range");
        return static_cast<std::int64_t>(unsignedValue);
    }
    if (value.is_number_float()) {
        // A whole number written with a fraction part (3.0) is still an integer; 2^63 is not.
        const double number = value.get<double>();
        if (std::trunc(number) != number)
            throw WireFormatError(quoted(key) + " is not a whole number");
        // The upper bound is 2^63 itself, excluded, because a double cannot hold 2^63 - 1 exactly.
        if (number < -9223372036854775808.0 || number >= 9223372036854775808.0)
            throw WireFormatError(quoted(key) + " lies beyond the 64-bit integer range");
        return static_cast<std::int64_t>(number);
    }
    throw WireFormatError(quoted(key) + " is not an integer");
}

std::string requiredString(const nlohmann::json& object, const char* key)
{
    return readString(requiredMember(object, key), key);
}

std::optional<std::string> optionalString(const nlohmann::json& object, const char* key)
{
    const nlohmann::json* value = optionalMember(object, key);
    if (!value)
        return std::nullopt;
    // Only a missing or null value reads as absent; one of another type still throws.
    return readString(*value, key);
}

std::int64_t requiredInteger(const nlohmann::json& object, const char* key)
{
    return readInteger(requiredMember(object, key), key);
}

std::optional<std::int64_t> optionalInteger(const nlohmann::json& object, const char* key)
{
    const nlohmann::json* value = optionalMember(object, key);
    if (!value)
        return std::nullopt;
    return readInteger(*value, key);
}

// Counts open brackets in one pass and without recursion. Whether they match is left to the
// parser. In {"a": "[["} the depth peaks at 1, because brackets inside a string do not count.
bool nestsTooDeep(std::string_view text)
{
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i; // the escaped character cannot end the string
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // A depth equal to the limit is accepted; the next opening bracket is refused.
            if (++depth > maxNestingDepth)
                return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // The test for a positive depth keeps a stray closing bracket from wrapping the
            // unsigned counter around.
            --depth;
        }
    }
    return false;
}

nlohmann::json parseDocumentOrDiscarded(std::string_view text)
{
    // Reported like a syntax error, so the caller has a single case to test with is_discarded.
    if (nestsTooDeep(text))
        return nlohmann::json(nlohmann::json::value_t::discarded);
    // Without exceptions the parser reports every failure (syntax, a number out of range) as a
    // discarded value.
    return nlohmann::json::parse(text, nullptr, false);
}

nlohmann::json parseDocument(std::string_view text)
{
    if (nestsTooDeep(text))
        throw WireFormatError("the JSON text nests deeper than " + std::to_string(maxNestingDepth) + " levels");
    nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded())
        throw WireFormatError("the text is not a JSON document");
    return document;
}

// Tries the "message" text, then a plain string, then the whole value as JSON: {"message": "busy"}
// gives busy, while {"code": 5} gives {"code":5}.
std::string errorMessage(const nlohmann::json& error)
{
    if (error.is_object()) {
        const auto message = error.find("message");
        if (message != error.end() && message->is_string())
            return message->get<std::string>();
    }
    if (error.is_string())
        return error.get<std::string>();
    // The replace handler substitutes invalid UTF-8, so that bad text does not throw while an
    // error is being reported.
    return error.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace agent_sdk::wire
