#pragma once
// An incremental parser of the server-sent-event stream format: bytes go in as they arrive, in chunks
// cut anywhere, and complete events come out. Lines end at LF, CRLF or CR; "data:" is read with or
// without the one space after the colon; the data lines of one event are joined with LF; a blank line
// ends the event. An event the stream stops in the middle of is dropped, as the format says.
#include <functional>
#include <string>
#include <string_view>

namespace agent_sdk {

struct SseEvent {
    std::string type = "message"; // the "event" field, "message" when the event names none or an empty one
    std::string_view data;        // the "data" lines, joined with LF; valid during the handler's call
    std::string lastEventId;      // the last "id" seen in the stream so far
};

class SseParser {
public:
    using EventHandler = std::function<void(const SseEvent&)>;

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
    void dispatch(const EventHandler& onEvent);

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
