#include "DuplicateScanDetector.h"

#include <algorithm>
#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// What a duplicate-file scan prints when it is done, in lower case, and where "duplicate"
// begins in it.
struct DuplicateScanReport {
    QLatin1StringView text;
    qsizetype duplicateAt;
};
constexpr std::array<DuplicateScanReport, 2> duplicateScanReports{
    DuplicateScanReport{QLatin1StringView("no duplicates"), 3}, DuplicateScanReport{QLatin1StringView("duplicate group"), 0}};
constexpr qsizetype longestDuplicateScanReport = 15;

// The reports are matched as in the lower-cased text. Of all characters only A to Z lower-case
// to a letter or space of them (U+0130 becomes "i" and a combining dot, which no report can
// continue), so comparing ASCII letters case-blind finds exactly the same, without a lowered
// copy of every chunk.
constexpr char16_t asciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

bool reportStartsAt(QStringView text, qsizetype start, QLatin1StringView report)
{
    if (start < 0 || start + report.size() > text.size())
        return false;
    for (qsizetype i = 0; i < report.size(); ++i) {
        if (asciiLower(text[start + i].unicode()) != char16_t(report[i].unicode()))
            return false;
    }
    return true;
}

bool reportAround(QStringView text, qsizetype duplicateAt)
{
    return std::any_of(duplicateScanReports.begin(), duplicateScanReports.end(), [&](const DuplicateScanReport &report) {
        return reportStartsAt(text, duplicateAt - report.duplicateAt, report.text);
    });
}

// Whether `text` lower-cased holds a report. Output chunks are kilobytes each, so the "du" both
// reports hold is looked for, in either case, eight positions at a time.
bool holdsDuplicateScanReport(QStringView text)
{
    const qsizetype size = text.size();
    const char16_t *data = text.utf16();
    qsizetype i = 0;
#if defined(__SSE2__)
    // c | 0x20 equals a lower-case letter only for that letter and its capital.
    const __m128i caseBit = _mm_set1_epi16(0x20);
    const __m128i d = _mm_set1_epi16(u'd');
    const __m128i u = _mm_set1_epi16(u'u');
    for (; i + 9 <= size; i += 8) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i + 1));
        const __m128i both = _mm_and_si128(_mm_cmpeq_epi16(_mm_or_si128(here, caseBit), d),
                                           _mm_cmpeq_epi16(_mm_or_si128(next, caseBit), u));
        for (unsigned mask = unsigned(_mm_movemask_epi8(both)); mask != 0; mask &= mask - 1) {
            const qsizetype at = i + __builtin_ctz(mask) / 2;
            mask &= mask - 1;   // each position has two bits
            if (reportAround(text, at))
                return true;
        }
    }
#endif
    for (; i + 1 < size; ++i) {
        if (asciiLower(data[i]) == u'd' && asciiLower(data[i + 1]) == u'u' && reportAround(text, i))
            return true;
    }
    return false;
}

// Whether a report in `text` begins before `cut` and ends after it.
bool reportAcross(QStringView text, qsizetype cut)
{
    for (const DuplicateScanReport &report : duplicateScanReports) {
        for (qsizetype start = qMax<qsizetype>(0, cut - report.text.size() + 1); start < cut; ++start) {
            if (reportStartsAt(text, start, report.text))
                return true;
        }
    }
    return false;
}

} // namespace

QString DuplicateScanDetector::streamKey(const QString &commandId, const QString &stream)
{
    return commandId + QLatin1Char('\n') + stream;
}

bool DuplicateScanDetector::chunkReportsScanDone(const QString &commandId, const QString &stream, QStringView chunk)
{
    QString &tail = m_tails[streamKey(commandId, stream)];
    // A report that begins in the earlier output and ends in this chunk was never whole before.
    QString acrossCut = tail;
    acrossCut.append(chunk.first(qMin(longestDuplicateScanReport - 1, chunk.size())));
    const bool reports = holdsDuplicateScanReport(chunk) || reportAcross(acrossCut, tail.size());
    const qsizetype keep = longestDuplicateScanReport - 1;
    if (chunk.size() >= keep)
        tail = chunk.last(keep).toString();
    else
        tail = (tail + chunk.toString()).right(keep);
    return reports;
}

void DuplicateScanDetector::forgetCommand(const QString &commandId)
{
    const QString prefix = commandId + QLatin1Char('\n');
    m_tails.removeIf([&prefix](const auto &entry) { return entry.key().startsWith(prefix); });
}

void DuplicateScanDetector::clear()
{
    m_tails.clear();
}
