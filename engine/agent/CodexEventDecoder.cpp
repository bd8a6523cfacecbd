/*
 * Turns one event line into a CodexEvent in a single forward pass, and falls back to
 * CodexEvent::fromRawLine when that pass gives up. decode tries decodeWellFormed, which copies the
 * line into m_utf8, walks the root object and its "msg" object, and collects the interesting
 * values in MemberValue slots before any event is built. On-demand parsing checks a value only
 * when it is read, so unneeded values are consumed too. The collected string views point into
 * memory of the parser, so they must become QStrings before the next line is parsed.
 */
#include "CodexEventDecoder.h"

#include "CodexEventFields.h"

#include <simdjson.h>

#include <array>
#include <functional>
#include <string_view>

namespace ondemand = simdjson::ondemand;

struct CodexEventDecoder::Parser {
    // One UTF-16 unit takes at most three UTF-8 bytes, so the longest fast line, 65536 units,
    // needs up to 196608 bytes plus padding.
    ondemand::parser parser{CodexEventDecoder::longestFastLine * 3 + simdjson::SIMDJSON_PADDING};
};

namespace {

QString toQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Event lines are shallow; a deeper one goes to the whole-line decoder, whose nesting limit
// then decides.
constexpr int deepestNesting = 64;

// Reads a value to its end, so that everything in the line is checked as a whole-line decoder
// checks it. False on any JSON error.
bool consume(ondemand::value value, int depth = 2)
{
    // A value at depth 64 is still read and one at 65 fails. The count starts at 2 at each outside
    // call, also for members of "msg" and elements of a list.
    if (depth > deepestNesting)
        return false;
    // The type is judged from the value's first character alone; the getters below do the real
    // checking.
    ondemand::json_type type;
    if (value.type().get(type))
        return false;
    switch (type) {
    case ondemand::json_type::object: {
        ondemand::object object;
        if (value.get_object().get(object))
            return false;
        for (auto member : object) {
            ondemand::field field;
            std::string_view key;
            // The key is unescaped although nobody uses it, because a bad escape in it must fail
            // the line as well.
            if (std::move(member).get(field) || field.unescaped_key().get(key) || !consume(field.value(), depth + 1))
                return false;
        }
        return true;
    }
    case ondemand::json_type::array: {
        ondemand::array array;
        if (value.get_array().get(array))
            return false;
        for (auto element : array) {
            ondemand::value item;
            if (std::move(element).get(item) || !consume(item, depth + 1))
                return false;
        }
        return true;
    }
    case ondemand::json_type::string: {
        std::string_view text;
        return !value.get_string().get(text);
    }
    case ondemand::json_type::number: {
        ondemand::number number;
        return !value.get_number().get(number);
    }
    case ondemand::json_type::boolean: {
        bool flag;
        return !value.get_bool().get(flag);
    }
    case ondemand::json_type::null: {
        bool isNull = false;
        // Both tests are needed: the call can succeed and still report that the value is not null.
        return !value.is_null().get(isNull) && isNull;
    }
    }
    return false;
}

// A member value as the kind readers need it, read while the members go by (they cannot be
// revisited).
struct MemberValue {
    // A view into the parser's string buffer, valid until the parser starts on another line. All
    // three fields stay none for a missing member or one of another type.
    std::optional<std::string_view> string;
    std::optional<QList<QString>> stringList;
    std::optional<double> number;
};

// Fills at most one field of `into`. False means broken JSON only; a value of an unexpected type
// is read to its end and still gives true.
bool readMemberValue(ondemand::value value, MemberValue &into)
{
    ondemand::json_type type;
    if (value.type().get(type))
        return false;
    if (type == ondemand::json_type::string) {
        std::string_view text;
        if (value.get_string().get(text))
            return false;
        into.string = text;
        return true;
    }
    if (type == ondemand::json_type::number) {
        ondemand::number number;
        if (value.get_number().get(number))
            return false;
        // Every JSON number is a double to the whole-line decoder.
        into.number = number.as_double();
        return true;
    }
    if (type == ondemand::json_type::array) {
        ondemand::array array;
        if (value.get_array().get(array))
            return false;
        QList<QString> words;
        // A mixed list such as ["ls", 1] gives no stringList, but its remaining elements are still
        // read so that errors in them are found. An empty list gives an empty stringList, not
        // none.
        bool allStrings = true;
        for (auto element : array) {
            ondemand::value item;
            if (std::move(element).get(item))
                return false;
            ondemand::json_type itemType;
            if (item.type().get(itemType))
                return false;
            if (itemType == ondemand::json_type::string) {
                std::string_view word;
                if (item.get_string().get(word))
                    return false;
                words.append(toQString(word));
            } else {
                allStrings = false;
                if (!consume(item))
                    return false;
            }
        }
        if (allStrings)
            into.stringList = std::move(words);
        return true;
    }
    // Objects, booleans and null are only checked and leave `into` as it was.
    return consume(value);
}

// The "msg" members that some kind reads.
enum MsgKey { typeKey, contentKey, callIdKey, commandKey, outputKey, messageKey, streamKey, chunkKey, aggregatedOutputKey, exitCodeKey, msgKeyCount };
// Same order as MsgKey, whose values index this array, the member values and the seen flags.
constexpr std::array<std::string_view, msgKeyCount> msgKeyNames{
    "type", "content", "call_id", "command", "output", "message", "stream", "chunk", "aggregated_output", "exit_code",
};

struct MsgMembers {
    std::array<MemberValue, msgKeyCount> values;

    // The key must be one of msgKeyNames. A key newly read by CodexEventFields::readKindKeys
    // therefore has to be added to the enum and the names first, or the search runs into
    // Q_UNREACHABLE.
    const MemberValue &at(QLatin1StringView key) const
    {
        for (int i = 0; i < msgKeyCount; ++i) {
            if (msgKeyNames[i] == std::string_view(key.data(), size_t(key.size())))
                return values[i];
        }
        Q_UNREACHABLE();
    }
    std::optional<QString> string(QLatin1StringView key) const
    {
        const MemberValue &value = at(key);
        return value.string ? std::optional<QString>(toQString(*value.string)) : std::nullopt;
    }
    std::optional<QList<QString>> stringList(QLatin1StringView key) const { return at(key).stringList; }
    std::optional<qint64> integer(QLatin1StringView key) const
    {
        const MemberValue &value = at(key);
        return value.number ? CodexEventFields::integralNumber(*value.number) : std::nullopt;
    }
    void readChunk(CodexEvent &event, QLatin1StringView key) const
    {
        const MemberValue &value = at(key);
        if (!value.string)
            return;
        const std::string_view chunk = *value.string;
        std::optional<QByteArray> bytes;
        // An empty chunk is not decoded: its text is set to empty and commandOutputBytes stays
        // none.
        if (!chunk.empty())
            bytes = CodexEventFields::decodeStrictBase64(QByteArrayView(chunk.data(), qsizetype(chunk.size())));
        CodexEventFields::setChunk(event, std::move(bytes), [&] { return toQString(chunk); });
    }
};

// Reads the members of an object: the ones named in `names` with `readNamed(index, value)`, the
// others to their end. False on a JSON error or when a named member appears twice (which of the
// two counts is the full decoder's business).
template <size_t Count, typename ReadNamed>
bool readMembers(ondemand::object object, const std::array<std::string_view, Count> &names, std::array<bool, Count> &seen,
                 ReadNamed readNamed)
{
    for (auto member : object) {
        ondemand::field field;
        std::string_view key;
        if (std::move(member).get(field) || field.unescaped_key().get(key))
            return false;
        size_t which = 0;
        while (which < Count && names[which] != key)
            ++which;
        if (which == Count) {
            // Merely moving on to the next member would skip this value without checking it.
            if (!consume(field.value()))
                return false;
            continue;
        }
        if (seen[which])
            return false;
        seen[which] = true;
        if (!readNamed(which, field.value()))
            return false;
    }
    return true;
}

enum TopKey { idKey, msgKey, providerKey, approvalKey, promptKey, topTypeKey, topKeyCount };
// Same order as TopKey.
constexpr std::array<std::string_view, topKeyCount> topKeyNames{"id", "msg", "provider", "approval", "prompt", "type"};

} // namespace

CodexEventDecoder::CodexEventDecoder()
    : m_parser(std::make_unique<Parser>())
{
}

// Defaulted here because destroying or moving the unique_ptr needs the complete Parser type.
CodexEventDecoder::~CodexEventDecoder() = default;
CodexEventDecoder::CodexEventDecoder(CodexEventDecoder &&) noexcept = default;
CodexEventDecoder &CodexEventDecoder::operator=(CodexEventDecoder &&) noexcept = default;

CodexEvent CodexEventDecoder::decode(QStringView line)
{
    // A moved-from decoder has no parser; it still decodes, through fromRawLine.
    if (m_parser && line.size() <= longestFastLine) {
        if (std::optional<CodexEvent> event = decodeWellFormed(line))
            return std::move(*event);
    }
    return CodexEvent::fromRawLine(line.toString());
}

std::optional<CodexEvent> CodexEventDecoder::decodeWellFormed(QStringView line)
{
    // The line as UTF-8 into the reused buffer; a lone surrogate has no UTF-8 form.
    QStringEncoder toUtf8(QStringEncoder::Utf8);
    // simdjson may read past the end of the text, so the padding must be allocated as well. The
    // buffer only grows; bytes left from a longer line lie beyond `length` and do not count.
    const qsizetype room = toUtf8.requiredSpace(line.size()) + qsizetype(simdjson::SIMDJSON_PADDING);
    if (m_utf8.size() < room)
        m_utf8.resize(room);
    char *end = toUtf8.appendToBuffer(m_utf8.data(), line);
    if (toUtf8.hasError())
        return std::nullopt;
    const size_t length = size_t(end - m_utf8.data());

    ondemand::document document;
    ondemand::object root;
    // From here on m_utf8 must stay unchanged, since the document reads from it while the members
    // go by. A root that is not an object, such as [1], ends the attempt here.
    if (m_parser->parser.iterate(m_utf8.constData(), length, size_t(m_utf8.size())).get(document)
        || document.get_object().get(root))
        return std::nullopt;

    std::array<MemberValue, topKeyCount> top;
    std::array<bool, topKeyCount> seenTop{};
    MsgMembers msg;
    std::array<bool, msgKeyCount> seenMsg{};
    bool msgIsObject = false;
    const auto readMsgMember = [&](size_t which, ondemand::value value) { return readMemberValue(value, msg.values[which]); };
    const auto readTopMember = [&](size_t which, ondemand::value value) {
        ondemand::json_type type;
        // If reading the type fails, control falls to readMemberValue, which meets the same error
        // and reports it. A "msg" that is no object goes there too and leaves msgIsObject false.
        if (which == msgKey && !value.type().get(type) && type == ondemand::json_type::object) {
            ondemand::object object;
            msgIsObject = true;
            return !value.get_object().get(object) && readMembers(object, msgKeyNames, seenMsg, readMsgMember);
        }
        return readMemberValue(value, top[which]);
    };
    if (!readMembers(root, topKeyNames, seenTop, readTopMember))
        return std::nullopt;
    // Anything after the root object is an error for a whole-line decoder.
    const char *after = nullptr;
    // The test is inverted: at the end of the input there is no current location, so success means
    // that text such as a second object follows.
    if (!document.current_location().get(after))
        return std::nullopt;

    CodexEvent event;
    event.timestamp = QDateTime::currentDateTimeUtc();  // no time-zone lookup per line
    event.rawContent = line.toString();
    if (top[idKey].string)
        event.id = toQString(*top[idKey].string);
    if (msgIsObject && msg.values[typeKey].string) {
        // The kind must be set before readKindKeys, which chooses the keys to read by it.
        event.type = CodexEventFields::kindOfMsgType(toQString(*msg.values[typeKey].string));
        CodexEventFields::readKindKeys(event, msg);
        return event;
    }
    // Reached when "msg" is missing, is no object or has no string "type".
    const MemberValue &type = top[topTypeKey];
    // The first three keys count by presence alone, so "provider":null counts as given.
    event.type = CodexEventFields::kindFromTopLevelKeys(seenTop[providerKey], seenTop[approvalKey], seenTop[promptKey],
                                                        type.string ? std::optional<QString>(toQString(*type.string)) : std::nullopt);
    return event;
}
