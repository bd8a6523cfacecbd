/*
 * Turns stream bytes, cut at any point, into events. feed settles the byte-order mark, feedLines
 * cuts lines, processLine splits each into field and value, processField gathers them, and a blank
 * line makes dispatch call the handler. partialLine_ carries an unfinished line from one feed call
 * to the next. Call finish between streams, because it resets this state, the last event id
 * included.
 */
#include <agent_sdk/SseParser.h>

#include <cstring>

namespace agent_sdk {

namespace {
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// The position of the first CR or LF at or after `from`, or npos.
std::size_t findLineEnd(std::string_view text, std::size_t from)
{
    const char* begin = text.data();
    for (std::size_t i = from; i < text.size(); ++i) {
        const char c = begin[i];
        if (c == '\n' || c == '\r')
            return i;
    }
    return std::string_view::npos;
}
} // namespace

// Uses the largest unit that divides the count exactly: 1048576 gives "1 MiB", 1572864 gives "1536
// KiB" and 1500 gives "1500 bytes".
std::string describeByteCount(std::size_t bytes)
{
    if (bytes > 0 && bytes % (std::size_t{1} << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    if (bytes > 0 && bytes % 1024 == 0)
        return std::to_string(bytes / 1024) + " KiB";
    return std::to_string(bytes) + " bytes";
}

void SseParser::checkLineLength(std::size_t length) const
{
    if (length > limits_.maximumLineBytes)
        throw SseLimitError("a line of the event stream is longer than " + describeByteCount(limits_.maximumLineBytes));
}

void SseParser::checkEventSize(std::size_t size) const
{
    if (size > limits_.maximumEventBytes)
        throw SseLimitError("an event of the event stream is larger than " + describeByteCount(limits_.maximumEventBytes));
}

void SseParser::feed(std::string_view bytes, const EventHandler& onEvent)
{
    if (atStreamStart_) {
        // Wait until three bytes are known before deciding about the byte-order mark.
        if (partialLine_.size() + bytes.size() < byteOrderMark.size()
            && byteOrderMark.substr(partialLine_.size(), bytes.size()) == bytes) {
            partialLine_.append(bytes);
            return;
        }
        // With EF held back and BB BF arriving, start holds the whole mark and two bytes are
        // dropped from the input. Without a match, partialLine_ keeps the held bytes as the
        // beginning of the first line.
        std::string start = partialLine_ + std::string(bytes.substr(0, byteOrderMark.size()));
        atStreamStart_ = false;
        if (start.compare(0, byteOrderMark.size(), byteOrderMark) == 0) {
            const std::size_t consumed = byteOrderMark.size() - partialLine_.size();
            partialLine_.clear();
            bytes.remove_prefix(consumed);
        }
    }

    feedLines(bytes, onEvent);
    // The caller's bytes may be gone after this call, so a data line still borrowed from them is
    // copied now.
    keepBorrowedData();
}

void SseParser::feedLines(std::string_view bytes, const EventHandler& onEvent)
{
    std::size_t position = 0;
    // After a chunk ending in "data: a\r", a leading LF belongs to that CR. Taken as a line end of
    // its own, it would look like a blank line and dispatch the event early.
    if (skipLineFeed_ && !bytes.empty()) {
        if (bytes.front() == '\n')
            position = 1;
        skipLineFeed_ = false;
    }
    while (position < bytes.size()) {
        const std::size_t lineEnd = findLineEnd(bytes, position);
        if (lineEnd == std::string_view::npos) {
            // Checked before appending, so a line whose end does not arrive is refused before it
            // is stored past the limit.
            checkLineLength(partialLine_.size() + (bytes.size() - position));
            partialLine_.append(bytes.substr(position));
            return;
        }
        const std::string_view piece = bytes.substr(position, lineEnd - position);
        checkLineLength(partialLine_.size() + piece.size());
        if (partialLine_.empty()) {
            processLine(piece, true, onEvent);
        } else {
            partialLine_.append(piece);
            const std::string line = std::move(partialLine_);
            partialLine_.clear();
            // This line lives in a local string that dies after the call, so its value has to be
            // copied, not borrowed.
            processLine(line, false, onEvent);
        }
        position = lineEnd + 1;
        if (bytes[lineEnd] == '\r') {
            if (position < bytes.size()) {
                if (bytes[position] == '\n')
                    ++position;
            } else {
                skipLineFeed_ = true; // the LF of a CRLF may come with the next bytes
            }
        }
    }
}

void SseParser::finish()
{
    partialLine_.clear();
    skipLineFeed_ = false;
    atStreamStart_ = true;
    hasData_ = false;
    dataIsBorrowed_ = false;
    dataBuffer_.clear();
    event_ = SseEvent{};
    lastEventId_.clear();
}

void SseParser::keepBorrowedData()
{
    if (!dataIsBorrowed_)
        return;
    // Borrowing starts only when the event has no data yet, so assign overwrites no earlier line.
    dataBuffer_.assign(borrowedData_);
    dataBuffer_.push_back('\n');
    dataIsBorrowed_ = false;
}

void SseParser::processLine(std::string_view line, bool lineIsInInput, const EventHandler& onEvent)
{
    if (line.empty()) {
        dispatch(onEvent);
        return;
    }
    if (line.front() == ':')
        return; // a comment
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
        processField(line, {}, lineIsInInput);
        return;
    }
    std::string_view value = line.substr(colon + 1);
    if (!value.empty() && value.front() == ' ')
        value.remove_prefix(1);
    processField(line.substr(0, colon), value, lineIsInInput);
}

void SseParser::processField(std::string_view field, std::string_view value, bool valueIsInInput)
{
    if (field == "data") {
        // Counts the joined data as it would be delivered: "ab" borrowed and "cd" arriving give 2
        // + 1 + 2 = 5, the length of "ab\ncd". dataBuffer_ already includes its line feeds.
        checkEventSize((hasData_ ? (dataIsBorrowed_ ? borrowedData_.size() + 1 : dataBuffer_.size()) : 0) + value.size());
        if (!hasData_ && valueIsInInput) {
            borrowedData_ = value;
            dataIsBorrowed_ = true;
        } else {
            keepBorrowedData();
            dataBuffer_.append(value);
            dataBuffer_.push_back('\n');
        }
        hasData_ = true;
    } else if (field == "event") {
        // An empty name leaves the event a plain "message", as the format says.
        event_.type.assign(value.empty() ? std::string_view("message") : value);
    } else if (field == "id") {
        // An id holding NUL is ignored, while an empty one clears the last id, which otherwise
        // carries over to later events.
        if (value.find('\0') == std::string_view::npos)
            lastEventId_.assign(value);
    }
    // "retry" only matters to a client that reconnects, and other fields are ignored by the format.
}

void SseParser::dispatch(const EventHandler& onEvent)
{
    // An event without data is not delivered, but its type is still reset below.
    if (hasData_) {
        if (dataIsBorrowed_) {
            event_.data = borrowedData_;
        } else {
            dataBuffer_.pop_back(); // the LF after the last data line
            event_.data = dataBuffer_;
        }
        if (event_.lastEventId != lastEventId_)
            event_.lastEventId = lastEventId_;
        onEvent(event_);
    }
    hasData_ = false;
    dataIsBorrowed_ = false;
    dataBuffer_.clear();
    event_.data = {};
    if (event_.type != "message")
        event_.type = "message";
}

} // namespace agent_sdk
