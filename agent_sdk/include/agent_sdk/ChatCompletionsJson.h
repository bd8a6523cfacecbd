#pragma once
// Strict readers for the chat-completions reply records: a required key must hold a non-null value of
// its type, an optional key that is missing or null reads as absent, and a value of another type fails
// the whole record. Keys the records do not list are ignored.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace agent_sdk {

// Reading a reply or chunk failed; the text names the key and what was wrong with it.
class WireFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writing a request failed (a value without a JSON form, a temperature that is not finite).
class WireEncodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace wire {

const nlohmann::json& requireObject(const nlohmann::json& value, const char* what);
const nlohmann::json* optionalMember(const nlohmann::json& object, const char* key);
const nlohmann::json& requiredMember(const nlohmann::json& object, const char* key);

std::string readString(const nlohmann::json& value, const char* key);
std::int64_t readInteger(const nlohmann::json& value, const char* key);

std::string requiredString(const nlohmann::json& object, const char* key);
std::optional<std::string> optionalString(const nlohmann::json& object, const char* key);
std::int64_t requiredInteger(const nlohmann::json& object, const char* key);
std::optional<std::int64_t> optionalInteger(const nlohmann::json& object, const char* key);

template <typename Record>
std::vector<Record> readList(const nlohmann::json& value, const char* key)
{
    if (!value.is_array())
        throw WireFormatError(std::string("\"") + key + "\" is not a list");
    std::vector<Record> records;
    records.reserve(value.size());
    for (const auto& element : value)
        records.push_back(Record::fromJson(element));
    return records;
}

template <typename Record>
std::vector<Record> requiredList(const nlohmann::json& object, const char* key)
{
    return readList<Record>(requiredMember(object, key), key);
}

template <typename Record>
std::optional<std::vector<Record>> optionalList(const nlohmann::json& object, const char* key)
{
    const nlohmann::json* value = optionalMember(object, key);
    if (!value)
        return std::nullopt;
    return readList<Record>(*value, key);
}

template <typename Record>
std::optional<Record> optionalRecord(const nlohmann::json& object, const char* key)
{
    const nlohmann::json* value = optionalMember(object, key);
    if (!value)
        return std::nullopt;
    return Record::fromJson(*value);
}

// How deep the arrays and objects of a JSON text from the network may nest. Copying, writing or
// comparing a JSON value recurses once per level, so a deeper document is refused before it is built.
inline constexpr std::size_t maxNestingDepth = 128;

// Whether the text's arrays and objects nest deeper than maxNestingDepth (brackets inside strings
// do not count). A cheap scan that builds nothing.
bool nestsTooDeep(std::string_view text);

// Parses a whole text as one JSON document; a syntax error, a number beyond the range of a double
// and nesting deeper than maxNestingDepth become a WireFormatError.
nlohmann::json parseDocument(std::string_view text);

// The same, giving a discarded value (is_discarded()) instead of throwing.
nlohmann::json parseDocumentOrDiscarded(std::string_view text);

// The text an error object of a stream carries: its "message" when it has one, the string
// itself for a string, else the value as JSON.
std::string errorMessage(const nlohmann::json& error);

} // namespace wire
} // namespace agent_sdk
