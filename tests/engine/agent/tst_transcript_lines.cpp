#include <QtTest>

#include "TranscriptLines.h"

// The line-break searches read blocks of eight and 32 characters: every position of a break (and
// of characters that look like one) in texts of every length around those blocks gives what a
// plain loop gives.
class TranscriptLinesTest : public QObject {
    Q_OBJECT

private slots:
    void searchesAgreeWithAPlainLoop()
    {
        const QList<char16_t> breaks{u'\n', u'\v', u'\f', u'\r'};
        // U+0085, U+2028 and U+2029 stay inside JSON strings; the others differ from a break
        // only in one bit or in their high byte.
        const QList<char16_t> others{u'\t', 0x0E, u' ', 0x85, 0x2028, 0x2029, 0x010A, 0xFF0D, 0x0A0A, 0x000D + 0x8000};
        QList<char16_t> all = breaks + others;
        for (qsizetype length = 0; length <= 80; ++length) {
            for (const char16_t special : all) {
                for (qsizetype at = 0; at < length; ++at) {
                    QString text(length, QLatin1Char('x'));
                    text[at] = QChar(special);
                    if (length > 20)
                        text[length - 3] = QChar(others[at % others.size()]);
                    qsizetype first = -1, last = -1;
                    for (qsizetype i = 0; i < text.size(); ++i) {
                        if (breaks.contains(text[i].unicode())) {
                            last = i;
                            if (first < 0)
                                first = i;
                        }
                    }
                    QCOMPARE(TranscriptLines::indexOfLineBreak(text), first);
                    QCOMPARE(TranscriptLines::lastIndexOfLineBreak(text), last);
                    QCOMPARE(TranscriptLines::indexOfLineBreak(text, at + 1), first > at ? first : -1);
                    QCOMPARE(TranscriptLines::isLineBreak(QChar(special)), breaks.contains(special));
                }
            }
        }
        QCOMPARE(TranscriptLines::indexOfLineBreak(QString()), -1);
        QCOMPARE(TranscriptLines::lastIndexOfLineBreak(QString()), -1);
    }
};

QTEST_GUILESS_MAIN(TranscriptLinesTest)
#include "tst_transcript_lines.moc"
