#pragma once

#include <QString>

// Time and identity for chat records.
namespace RecordClock {

// Now, in whole seconds since 1970-01-01 UTC, the fraction truncated toward zero.
qint64 nowSeconds();

// Seconds since the epoch, truncated toward zero (split out so the rule is testable).
qint64 truncateSeconds(double secondsSinceEpoch);

// A new random UUID in its 36-character upper-case text form.
QString newUuidString();

} // namespace RecordClock
