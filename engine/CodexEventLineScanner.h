#pragma once

#include "CodexEvent.h"

#include <QStringView>

#include <optional>

// Reads the agent's most common event lines straight from their UTF-16 text, without converting
// them to UTF-8 for a JSON parser: one object whose members are strings, with a "msg" object
// whose members are strings too, as in
//   {"id":"msg2","msg":{"type":"exec_command_output_delta","call_id":"c1","stream":"stdout","chunk":"..."}}
// Output deltas are most of what the agent writes, and they have this shape.
//
// Any line it cannot vouch for gives none, and the caller decodes it the general way: another
// kind of value (number, array, literal, other nested object), a "\u" escape or one JSON does not
// allow, a raw control character or any surrogate in a string, an escaped key, a named member
// given twice, no "msg" object with a string "type", or anything that is not well-formed JSON.
// What it does return is exactly what the general decoder gives for the line.
class CodexEventLineScanner {
public:
    static std::optional<CodexEvent> decode(QStringView line);
};
