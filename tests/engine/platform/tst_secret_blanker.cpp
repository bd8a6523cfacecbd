/*
 * Checks that a key is replaced in text before anyone sees it, both in complete strings and in
 * streams cut at arbitrary places. The table tests run a blanker over sample texts, compare the
 * exact result, and then ask the separate search keyRunIn whether a run of the key can still be
 * found. The stream tests pass a held string from call to call, which carries the tail that is not
 * yet decided. Remembered keys are shared static state, so they are cleared after each test.
 */
#include <QtTest>

#include "KeyRunSearch.h"
#include "SecretBlanker.h"

namespace {

// A key of the service's length.
const QString key = QStringLiteral("sk-proj-Zq7Rw2Lk9Vb4Nc8Xt1Hy6Jd3Mf5Gs0Paabcd");
const QString removed = SecretBlanker::replacement();

// Breaks the key in two with the separator between. The position must lie within the key's 44
// characters; the default leaves parts of 20 and 24, both long enough to be blanked alone.
QString split(const QString &separator, qsizetype at = 20)
{
    return key.first(at) + separator + key.sliced(at);
}

} // namespace

class SecretBlankerTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and each data row, so a key remembered by one
    // test cannot change what the next one sees.
    void cleanup() { SecretBlanker::forgetRemembered(); }

    void blanksEveryVisibleRun_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no key") << "Error: quota exceeded" << "Error: quota exceeded";
        QTest::newRow("whole") << "Bearer " + key + " refused" << "Bearer " + removed + " refused";
        QTest::newRow("twice") << key + " and " + key << removed + " and " + removed;
        QTest::newRow("start cut off by a limit") << "key: " + key.first(20) << "key: " + removed;
        QTest::newRow("seven characters are not a run") << "key: " + key.first(7) + "..." << "key: " + key.first(7) + "...";
        QTest::newRow("end of the key") << key.sliced(30) + " was refused" << removed + " was refused";
        QTest::newRow("split by a carriage return") << "Error: " + split("\r") << "Error: " + removed;
        QTest::newRow("split by a line separator") << split(QString(QChar(0x2028))) << removed;
        // The four characters in front are too few to be blanked alone, so this row passes only if
        // the parts are joined across the invisible character.
        QTest::newRow("split by a zero-width space") << split(QString(QChar(0x200B)), 4) << removed;
        QTest::newRow("split by a window title") << split("\x1b]0;title\x07") << removed;
        // Only the colour sequence inside the key goes with it; those around it stay, so the text
        // keeps its formatting.
        QTest::newRow("split by a colour") << "\x1b[31m" + split("\x1b[1;32m") + "\x1b[0m"
                                           << "\x1b[31m" + removed + "\x1b[0m";
        // Here the separator is a backslash and a letter, as in raw JSON, not a real carriage
        // return.
        QTest::newRow("split by a JSON carriage return") << "{\"m\":\"" + split("\\r") + "\"}"
                                                         << "{\"m\":\"" + removed + "\"}";
        QTest::newRow("split by a JSON line separator") << "\"" + split("\\u2028") + "\"" << "\"" + removed + "\"";
        QTest::newRow("split by a JSON window title") << "\"" + split("\\u001b]0;t\\u0007") + "\"" << "\"" + removed + "\"";
        QTest::newRow("split by a line feed: each long part goes") << split("\n") << removed + "\n" + removed;
        // A line feed does not join the parts: the first 5 characters stay and the other 39 are
        // replaced.
        QTest::newRow("a short part on its own line stays") << split("\n", 5) << key.first(5) + "\n" + removed;
        QTest::newRow("an escape character a text view drops") << split("\x1b", 6) << removed;
        QTest::newRow("unterminated title") << "\x1b]0;" + key << "\x1b]0;" + removed;
        QTest::newRow("white space before it") << QString(500, ' ') + key.first(30) << QString(500, ' ') + removed;
    }

    void blanksEveryVisibleRun()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const QString shown = SecretBlanker(key).blanked(text);
        QCOMPARE(shown, expected);
        // The exact comparison would also accept a wrong expectation in the table; this catches
        // one that still shows a run.
        QVERIFY2(keyRunIn(shown, key).isEmpty(), qPrintable(shown));
    }

    // A JSON writer may escape a slash of the key.
    void aKeyIsFoundAsAJsonWriterEscapesIt()
    {
        const SecretBlanker blanker(QStringLiteral("sk-ab/cdefghij/klm\"n"));
        QCOMPARE(blanker.blanked(u"{\"m\":\"sk-ab\\/cdefghij\\/klm\\\"n\"}"), "{\"m\":\"" + removed + "\"}");
    }

    void aShortKeyIsBlankedWhole()
    {
        const SecretBlanker blanker(QStringLiteral("sk-12"));
        // A key of five characters is matched only in full, so its first four stay as they are.
        QCOMPARE(blanker.blanked(u"a sk-12 b sk-1"), "a " + removed + " b sk-1");
        QCOMPARE(SecretBlanker().blanked(u"nothing to do"), QString("nothing to do"));
    }

    // Text that arrives in pieces is blanked as the whole would be, wherever the pieces are cut,
    // and no piece shows a run before the next one arrives.
    void piecesAreBlankedAsTheWhole_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("whole key") << "{\"msg\":\"" + key + "\"}\nnext line\n";
        QTest::newRow("split by a title") << "Error: " + split("\x1b]0;title\x07") + " end\n";
        QTest::newRow("split by JSON escapes") << "{\"m\":\"" + split("\\r\\u2028") + "\"}\n";
        QTest::newRow("key twice") << key + key + "\n";
    }

    void piecesAreBlankedAsTheWhole()
    {
        QFETCH(QString, text);
        const SecretBlanker blanker(key);
        const QString whole = blanker.blanked(text);
        for (qsizetype first = 1; first < text.size(); ++first) {
            // Starting at the first cut gives an empty middle piece once per round, and the step
            // of 7 keeps the number of combinations down.
            for (qsizetype second = first; second < text.size(); second += 7) {
                QString held;
                QString shown;
                for (const QStringView piece : {QStringView(text).first(first), QStringView(text).sliced(first, second - first),
                                                QStringView(text).sliced(second)}) {
                    shown += blanker.blankedStreamPart(held, piece);
                    // Looks at all output so far, so a run put together from two pieces is found
                    // too.
                    QVERIFY2(keyRunIn(shown, key).isEmpty(), qPrintable(shown));
                }
                // What is still held when the stream ends must be blanked and added, or the end of
                // the text would be missing.
                shown += blanker.blanked(held);
                QCOMPARE(shown, whole);
            }
        }
    }

    // A finished line is never held back, and an escape sequence that never ends is held only
    // up to a bound.
    void streamsHoldOnlyWhatALaterPieceCanChange()
    {
        const SecretBlanker blanker(key);
        QString held;
        QCOMPARE(blanker.blankedStreamPart(held, u"{\"type\":\"task_complete\"}\n"), QString("{\"type\":\"task_complete\"}\n"));
        QVERIFY(held.isEmpty());
        QCOMPARE(blanker.blankedStreamPart(held, u"plain words, then sk-pr"), QString("plain words, then "));
        QCOMPARE(held, QString("sk-pr"));
        // The held "sk-pr" and the new "o" still match the key, but "g" does not, so the whole
        // word is released unchanged.
        QCOMPARE(blanker.blankedStreamPart(held, u"ogress!"), QString("sk-progress!"));
        QVERIFY(held.isEmpty());
        held.clear();
        const QString endless = "\x1b]0;" + QString(SecretBlanker::longestHeldEscape * 3, 'x');
        QString shown;
        for (qsizetype at = 0; at < endless.size(); at += 1000)
            shown += blanker.blankedStreamPart(held, QStringView(endless).sliced(at, qMin<qsizetype>(1000, endless.size() - at)));
        QVERIFY2(held.size() <= SecretBlanker::longestHeldEscape, qPrintable(QString::number(held.size())));
        // Giving up on the endless sequence must not lose or reorder characters: output and
        // remainder together are the input.
        QCOMPARE(shown + held, endless);
    }

    void rememberedKeysBlankAnyText()
    {
        // Nothing is remembered yet, so even the key passes through unchanged.
        QCOMPARE(SecretBlanker::blankedWithRemembered(key), key);
        SecretBlanker::remember(key);
        // Remembering a key twice must still give one replacement for each occurrence.
        SecretBlanker::remember(key);
        SecretBlanker::remember(QStringLiteral("sk-other-0123456789"));
        QCOMPARE(SecretBlanker::blankedWithRemembered("a " + key + " b sk-other-0123456789"),
                 "a " + removed + " b " + removed);
    }
};

QTEST_GUILESS_MAIN(SecretBlankerTest)
#include "tst_secret_blanker.moc"
