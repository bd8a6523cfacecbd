#pragma once
// An incremental parser of the server-sent-event stream format: bytes go in as they arrive, in chunks
// cut anywhere, and complete events come out. Lines end at LF, CRLF or CR; "data:" is read with or
// without the one space after the colon; the data lines of one event are joined with LF; a blank line
// ends the event. An event the stream stops in the middle of is dropped, as the format says.
// A line or an event past its limit (8 MiB each unless the caller sets others) stops the parse with
// SseLimitError, so that a server cannot grow the parser's memory without end.
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace agent_sdk {

struct SseEvent {
    std::string type = "message"; // the "event" field, "message" when the event names none or an empty one
    std::string_view data;        // the "data" lines, joined with LF; valid during the handler's call
    std::string lastEventId;      // the last "id" seen in the stream so far
};

// A line or an event larger than the parser's limit; what() names the limit. The parser must be
// finish()ed before it is fed again.
class SseLimitError : public std::length_error {
public:
    using std::length_error::length_error;
};

struct SseLimits {
    static constexpr std::size_t defaultBytes = std::size_t{8} << 20;
    std::size_t maximumLineBytes = defaultBytes;  // one line, without its line end
    std::size_t maximumEventBytes = defaultBytes; // the data lines of one event, joined
};

// "8 MiB", "64 KiB" or "1000 bytes": a size as the texts of the limits give it.
std::string describeByteCount(std::size_t bytes);

class SseParser {
public:
    using EventHandler = std::function<void(const SseEvent&)>;

    explicit SseParser(SseLimits limits = {}) : limits_(limits) {}

    // Parses the next bytes of the stream and hands every event they complete to onEvent, in order.
    void feed(std::string_view bytes, const EventHandler& onEvent);
    // The stream has ended: an event without its closing blank line is dropped and the parser is
    // ready for a new stream.
    void finish();

private:
    void feedLines(std::string_view bytes, const EventHandler& onEvent);
    // lineIsInInput: the line lies in the bytes of the current feed() call, so a view of it stays
    // valid until that call returns.
    void processLine(std::string_view line, bool lineIsInInput, const EventHandler& onEvent);
    void processField(std::string_view field, std::string_view value, bool valueIsInInput);
    void keepBorrowedData();
    void checkLineLength(std::size_t length) const;
    void checkEventSize(std::size_t size) const;
    void dispatch(const EventHandler& onEvent);

    SseLimits limits_;
    std::string partialLine_;        // the bytes after the last line end seen so far
    bool skipLineFeed_ = false;      // the last byte was a CR, so an LF right after it ends nothing
    bool atStreamStart_ = true;      // a byte-order mark may still have to be skipped
    bool hasData_ = false;
    // An event's single data line is read in place while it lies in the caller's bytes (the common
    // case), and copied only when the event spans more than one line or more than one feed() call.
    std::string_view borrowedData_;
    bool dataIsBorrowed_ = false;
    std::string dataBuffer_; // the data lines so far, each followed by LF
    SseEvent event_;
    std::string lastEventId_;
};

} // namespace agent_sdk
