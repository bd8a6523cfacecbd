/*
 * Decodes one chunk of a streamed chat completion by two routes. The fromJson functions walk a
 * document that is already built, while decode and decodeInto run a SAX reader over the text and
 * fill the chunk as values arrive. The reader keeps a stack of frames; the innermost frame and the
 * last key together decide which field a value belongs to. Required keys are recorded as bits in
 * their frame and checked when that frame closes. Malformed input ends in a WireFormatError.
 */
#include <agent_sdk/ChatCompletionChunk.h>

#include <cmath>
#include <limits>

#include <agent_sdk/ChatCompletionsJson.h>

namespace agent_sdk {

using namespace wire;

ChatCompletionChunk::Function ChatCompletionChunk::Function::fromJson(const nlohmann::json& value)
{
    requireObject(value, "a function fragment");
    // Either part may be absent: the stream reader joins argument text over several fragments and
    // takes the name from a fragment that carries one.
    return {optionalString(value, "name"), optionalString(value, "arguments")};
}

ChatCompletionChunk::ToolCall ChatCompletionChunk::ToolCall::fromJson(const nlohmann::json& value)
{
    requireObject(value, "a tool-call fragment");
    // A missing index stays empty here; the stream reader then falls back to the fragment's
    // position in its list.
    return {optionalInteger(value, "index"), optionalString(value, "id"), optionalString(value, "type"),
            optionalRecord<Function>(value, "function")};
}

ChatCompletionChunk::Delta ChatCompletionChunk::Delta::fromJson(const nlohmann::json& value)
{
    requireObject(value, "a delta");
    return {optionalString(value, "role"), optionalString(value, "content"),
            optionalList<ToolCall>(value, "tool_calls"), optionalString(value, "refusal")};
}

ChatCompletionChunk::Choice ChatCompletionChunk::Choice::fromJson(const nlohmann::json& value)
{
    requireObject(value, "a chunk choice");
    Choice choice;
    choice.index = requiredInteger(value, "index");
    choice.delta = Delta::fromJson(requiredMember(value, "delta"));
    choice.finishReason = optionalString(value, "finish_reason");
    return choice;
}

ChatCompletionChunk ChatCompletionChunk::fromJson(const nlohmann::json& value)
{
    requireObject(value, "the chunk");
    ChatCompletionChunk chunk;
    chunk.id = requiredString(value, "id");
    chunk.object = requiredString(value, "object");
    chunk.created = requiredInteger(value, "created");
    chunk.model = requiredString(value, "model");
    chunk.choices = requiredList<Choice>(value, "choices");
    return chunk;
}

namespace {

// Reads a chunk straight from its JSON text, without building a document first: a streamed reply is
// thousands of small chunks, and building and dropping a document for each costs more than reading
// it. The rules are those of fromJson: required keys present and not null, values of their type,
// optional keys missing or null read as absent, unlisted keys skipped at every level.
class ChunkSaxReader {
public:
    using json = nlohmann::json;

    // Declared ahead of its definition because the public constructor needs the name, while the
    // definition needs the private Frame enum further down.
    struct FrameState;

    // stack: where the reader keeps its place; reused from one chunk to the next.
    ChunkSaxReader(ChatCompletionChunk& chunk, std::vector<FrameState>& stack) : chunk_(chunk), stack_(stack)
    {
        // Frames can be left over from a chunk whose reading threw. Clearing drops them but keeps
        // the vector's capacity.
        stack_.clear();
    }

    bool null() { return value(Kind::null); }
    bool boolean(bool) { return value(Kind::boolean); }
    bool number_integer(json::number_integer_t number)
    {
        integer_ = number;
        return value(Kind::integer);
    }
    bool number_unsigned(json::number_unsigned_t number)
    {
        // The problem is noted rather than thrown, since the number may sit under a key that is
        // skipped, where its size does not matter. 9223372036854775807 passes; 9223372036854775808
        // becomes badInteger.
        if (number > static_cast<json::number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) {
            integerProblem_ = "lies beyond the 64-bit integer range";
            return value(Kind::badInteger);
        }
        integer_ = static_cast<std::int64_t>(number);
        return value(Kind::integer);
    }
    bool number_float(json::number_float_t number, const json::string_t&)
    {
        // 3.0 goes on and is stored as 3, while 3.5 becomes badInteger. The parser also reports
        // integers too large for 64 bits as floats, so they end up here.
        if (std::trunc(number) != number) {
            integerProblem_ = "is not a whole number";
            return value(Kind::badInteger);
        }
        // The lower bound is included and the upper one excluded, because -2^63 fits a 64-bit
        // integer and 2^63 does not. Casting a double outside this range would be undefined
        // behaviour.
        if (number < -9223372036854775808.0 || number >= 9223372036854775808.0) {
            integerProblem_ = "lies beyond the 64-bit integer range";
            return value(Kind::badInteger);
        }
        integer_ = static_cast<std::int64_t>(number);
        return value(Kind::integer);
    }
    bool string(json::string_t& text)
    {
        // Points at the parser's own string, so it may be used only during this callback;
        // storeText copies the text before value returns.
        text_ = &text;
        return value(Kind::string);
    }
    bool binary(json::binary_t&) { return value(Kind::other); }
    bool start_object(std::size_t) { return open(Kind::object); }
    bool start_array(std::size_t) { return open(Kind::array); }
    bool key(json::string_t& name)
    {
        key_.assign(name); // a copy leaves the parser its buffer
        return true;
    }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&)
    {
        // Throwing leaves the parse at once, which is why decodeInto does not look at the boolean
        // result of sax_parse.
        throw WireFormatError("the text is not a JSON document");
    }

    void finish() const
    {
        if (!sawRoot_)
            throw WireFormatError("the chunk is not a JSON object");
    }

private:
    // badInteger is an error of its own only where an integer is wanted: 1.5 under "index" is
    // reported as not whole, but under "id" as not a text.
    enum class Kind { null, boolean, integer, badInteger, string, object, array, other };
    // The kind of container being read. skipped stands for a record or list under an unlisted key
    // and for what nests inside it.
    enum class Frame { root, choices, choice, delta, toolCalls, toolCall, function, skipped };
    // Where a value goes: a frame and a field of it.
    enum class Field {
        skip, id, object, created, model, choices, index, delta, finishReason, role, content, toolCalls,
        type, function, name, arguments, element, error, refusal
    };

public:
    struct FrameState {
        Frame frame;
        unsigned seen = 0; // bit per required field seen
    };

private:

    // Inside the two lists the key is ignored, so a value directly in them is an element. "error"
    // has a meaning at the root only; in a deeper record it is skipped like other unlisted keys.
    Field fieldFor(Frame frame, const std::string& key) const
    {
        switch (frame) {
        case Frame::root:
            if (key == "id") return Field::id;
            if (key == "object") return Field::object;
            if (key == "created") return Field::created;
            if (key == "model") return Field::model;
            if (key == "choices") return Field::choices;
            if (key == "error") return Field::error;
            return Field::skip;
        case Frame::choice:
            if (key == "index") return Field::index;
            if (key == "delta") return Field::delta;
            if (key == "finish_reason") return Field::finishReason;
            return Field::skip;
        case Frame::delta:
            if (key == "role") return Field::role;
            if (key == "content") return Field::content;
            if (key == "tool_calls") return Field::toolCalls;
            if (key == "refusal") return Field::refusal;
            return Field::skip;
        case Frame::toolCall:
            if (key == "index") return Field::index;
            if (key == "id") return Field::id;
            if (key == "type") return Field::type;
            if (key == "function") return Field::function;
            return Field::skip;
        case Frame::function:
            if (key == "name") return Field::name;
            if (key == "arguments") return Field::arguments;
            return Field::skip;
        case Frame::choices:
        case Frame::toolCalls:
            return Field::element;
        case Frame::skipped:
            return Field::skip;
        }
        return Field::skip;
    }

    // The required fields of each frame, as bits.
    static unsigned requiredBits(Frame frame)
    {
        switch (frame) {
        case Frame::root: return 0b11111;  // id, object, created, model, choices
        case Frame::choice: return 0b11;   // index, delta
        default: return 0;
        }
    }
    // The values must agree with requiredBits. A root that has seen id, object and created holds 1
    // + 2 + 4 = 7 instead of 31, so close refuses it.
    static unsigned bitOf(Frame frame, Field field)
    {
        if (frame == Frame::root) {
            switch (field) {
            case Field::id: return 1;
            case Field::object: return 2;
            case Field::created: return 4;
            case Field::model: return 8;
            case Field::choices: return 16;
            default: return 0;
            }
        }
        if (frame == Frame::choice)
            return field == Field::index ? 1 : field == Field::delta ? 2 : 0;
        return 0;
    }

    [[noreturn]] void fail(const std::string& problem) const
    {
        throw WireFormatError("\"" + key_ + "\" " + problem);
    }

    Field currentField() const
    {
        if (stack_.empty())
            return Field::skip;
        return fieldFor(stack_.back().frame, key_);
    }

    bool isRequired(Field field) const { return bitOf(stack_.back().frame, field) != 0; }

    void markSeen(Field field) { stack_.back().seen |= bitOf(stack_.back().frame, field); }

    // A scalar value for the current field.
    bool value(Kind kind)
    {
        // An empty stack means that the value is the whole document, such as a bare 5 or null.
        if (stack_.empty())
            throw WireFormatError("the chunk is not a JSON object");
        const Frame frame = stack_.back().frame;
        const Field field = currentField();
        // Nothing under an unlisted key is checked for its type, so additions to the format do not
        // break the reading.
        if (field == Field::skip)
            return true;
        // A null "error" is let through and the chunk is read on. Otherwise the exception tells
        // the stream reader to parse the payload again and look for the error's message.
        if (field == Field::error) {
            if (kind == Kind::null)
                return true;
            throw WireFormatError("the payload is an error object");
        }
        if (kind == Kind::null) {
            if (field == Field::element)
                fail("holds null in a list");
            if (isRequired(field))
                fail("is missing or null");
            return true; // an optional value that is null reads as absent
        }
        if (field == Field::element)
            fail("holds a value that is not a record");
        // Marking before the type check does no harm, because a value of the wrong type throws
        // below and the frame is never closed.
        markSeen(field);
        switch (field) {
        case Field::id:
        case Field::object:
        case Field::model:
        case Field::finishReason:
        case Field::role:
        case Field::content:
        case Field::type:
        case Field::name:
        case Field::arguments:
        case Field::refusal:
            if (kind != Kind::string)
                fail("is not a text");
            storeText(frame, field, *text_);
            return true;
        case Field::created:
        case Field::index:
            if (kind == Kind::badInteger)
                fail(integerProblem_);
            if (kind != Kind::integer)
                fail("is not an integer");
            storeInteger(frame, field);
            return true;
        case Field::choices:
        case Field::toolCalls:
            // fail does not return, so control cannot run on into the next case.
            fail("is not a list");
        case Field::delta:
        case Field::function:
            fail("is not a record");
        default:
            return true;
        }
    }

    void storeText(Frame frame, Field field, const std::string& text)
    {
        // The frame tells apart fields that share a name: an id goes to the chunk in a root frame
        // and to the newest tool call in a toolCall frame.
        switch (frame) {
        case Frame::root:
            (field == Field::id ? chunk_.id : field == Field::object ? chunk_.object : chunk_.model) = text;
            return;
        case Frame::choice:
            // The last choice is the one being read, because open appends it before its first key
            // arrives.
            chunk_.choices.back().finishReason = text;
            return;
        case Frame::delta: {
            ChatCompletionChunk::Delta& delta = chunk_.choices.back().delta;
            (field == Field::role ? delta.role : field == Field::content ? delta.content : delta.refusal) = text;
            return;
        }
        case Frame::toolCall:
            (field == Field::id ? currentToolCall().id : currentToolCall().type) = text;
            return;
        // function is engaged at this point: open emplaces it just before pushing this frame.
        case Frame::function:
            (field == Field::name ? currentToolCall().function->name : currentToolCall().function->arguments) = text;
            return;
        default:
            return;
        }
    }

    // The field needs no name, since each of these three frames has a single integer field.
    void storeInteger(Frame frame, Field)
    {
        if (frame == Frame::root)
            chunk_.created = integer_;
        else if (frame == Frame::choice)
            chunk_.choices.back().index = integer_;
        else if (frame == Frame::toolCall)
            currentToolCall().index = integer_;
    }

    // Valid only within a toolCall frame or the function frame inside one. By then open has
    // created the choice, the list and the call that are dereferenced here.
    ChatCompletionChunk::ToolCall& currentToolCall() { return chunk_.choices.back().delta.toolCalls->back(); }

    // An object or a list begins.
    bool open(Kind kind)
    {
        // Checked before a frame is pushed and for skipped content too, so the stack cannot grow
        // past the limit whatever the payload holds.
        if (stack_.size() >= maxNestingDepth)
            throw WireFormatError("the chunk nests deeper than " + std::to_string(maxNestingDepth) + " levels");
        if (stack_.empty()) {
            if (kind != Kind::object || sawRoot_)
                throw WireFormatError("the chunk is not a JSON object");
            sawRoot_ = true;
            stack_.push_back({Frame::root});
            return true;
        }
        const Frame frame = stack_.back().frame;
        const Field field = currentField();
        if (field == Field::error)
            throw WireFormatError("the payload is an error object");
        if (field == Field::skip) {
            stack_.push_back({Frame::skipped});
            return true;
        }
        // A list or record counts as seen once it opens. Its own required keys are a separate
        // matter, settled when it closes.
        markSeen(field);
        const bool object = kind == Kind::object;
        switch (field) {
        case Field::choices:
            if (object) fail("is not a list");
            stack_.push_back({Frame::choices});
            return true;
        case Field::toolCalls:
            if (object) fail("is not a list");
            // Engaging the optional at the opening bracket keeps an empty list apart from an
            // absent one: [] leaves an empty vector, null leaves no vector.
            chunk_.choices.back().delta.toolCalls.emplace();
            stack_.push_back({Frame::toolCalls});
            return true;
        case Field::delta:
            if (!object) fail("is not a record");
            stack_.push_back({Frame::delta});
            return true;
        case Field::function:
            if (!object) fail("is not a record");
            currentToolCall().function.emplace();
            stack_.push_back({Frame::function});
            return true;
        case Field::element:
            if (!object) fail("holds a value that is not a record");
            if (frame == Frame::choices) {
                // The element is appended empty and its fields are filled in as they arrive, which
                // is what lets the store functions write to back().
                chunk_.choices.emplace_back();
                stack_.push_back({Frame::choice});
            } else {
                chunk_.choices.back().delta.toolCalls->emplace_back();
                stack_.push_back({Frame::toolCall});
            }
            return true;
        default:
            // Left for the text and integer fields, for example a "content" that holds a list.
            fail(object ? "holds a record where a plain value belongs" : "holds a list where a plain value belongs");
        }
    }

    bool close()
    {
        const FrameState state = stack_.back();
        const unsigned required = requiredBits(state.frame);
        // A choice with an index but no delta has seen 1 where 3 is required, and throws. Frames
        // without required keys have a mask of 0 and pass.
        if ((state.seen & required) != required)
            throw WireFormatError("a required key of the chunk is missing or null");
        stack_.pop_back();
        // Back in a list, the next value is its next element; back in a record, the key is done.
        return true;
    }

    ChatCompletionChunk& chunk_;
    // Belongs to the caller and must outlive the reader.
    std::vector<FrameState>& stack_;
    // The last key read at whatever depth. It may be stale after a nested record closes, but the
    // parser reports a new key before the next value of the enclosing record.
    std::string key_;
    json::string_t* text_ = nullptr;
    std::int64_t integer_ = 0;
    // Meaningful only while a badInteger value is being handled.
    std::string integerProblem_;
    bool sawRoot_ = false;
};

} // namespace

ChatCompletionChunk ChatCompletionChunk::decode(std::string_view payload)
{
    ChatCompletionChunk chunk;
    decodeInto(payload, chunk);
    return chunk;
}

// Fills a chunk that the caller may reuse for the next payload. If this throws, the chunk holds
// whatever was read up to that point, so its content counts only after a normal return.
void ChatCompletionChunk::decodeInto(std::string_view payload, ChatCompletionChunk& chunk)
{
    // The reader writes just the fields it meets and appends to choices, so leftovers of an
    // earlier chunk would otherwise mix with the new one.
    chunk.id.clear();
    chunk.object.clear();
    chunk.created = 0;
    chunk.model.clear();
    chunk.choices.clear();
    // A streamed reply is read on one thread, chunk after chunk: keep the reader's stack between them.
    thread_local std::vector<ChunkSaxReader::FrameState> stack;
    ChunkSaxReader reader(chunk, stack);
    // Passed as a pair of pointers because a string_view need not end in a null character.
    nlohmann::json::sax_parse(payload.data(), payload.data() + payload.size(), &reader);
    reader.finish();
}

} // namespace agent_sdk
