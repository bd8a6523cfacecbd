// Which command output reports a finished duplicate-file scan.
#include <QtTest>

#include "DuplicateScanDetector.h"

namespace {

// One output chunk: the command, its stream and its text.
struct Chunk {
    // An id such as "call1", not the command's text. Together with the stream it decides which
    // earlier output a chunk continues.
    QString command;
    QString stream;
    QString text;
};

} // namespace

// Registers the list for the QVariant behind addColumn() and QFETCH. The macro has to stand at
// global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(QList<Chunk>)

class DuplicateScanDetectorTest : public QObject {
    Q_OBJECT

private slots:
    // Each row pairs its chunks one to one with the expected answers, so both lists must have the
    // same length.
    void reports_data()
    {
        QTest::addColumn<QList<Chunk>>("chunks");
        QTest::addColumn<QList<bool>>("reported");
        const auto out = [](const QString &text) { return Chunk{"call1", "stdout", text}; };
        QTest::newRow("capitals") << QList<Chunk>{out("NO DUPLICATES FOUND\n")} << QList<bool>{true};
        QTest::newRow("duplicate groups") << QList<Chunk>{out("Found 2 Duplicate Groups\n")} << QList<bool>{true};
        // A report does not silence the detector: the second chunk is reported as well, although
        // the first already was.
        QTest::newRow("each matching chunk") << QList<Chunk>{out("2 duplicate groups\n"), out("no duplicates left\n")}
                                             << QList<bool>{true, true};
        // The phrase ends the chunk, wherever that falls for the eight-at-a-time search.
        for (int filler : {0, 5, 8, 100, 4083})
            QTest::addRow("after %d characters", filler)
                << QList<Chunk>{out(QString(filler, 'x') + "No Duplicates")} << QList<bool>{true};
        // The report belongs to the chunk that completes the phrase, not to the one that begins
        // it.
        QTest::newRow("cut between two chunks") << QList<Chunk>{out("No dupl"), out("icates found\n")}
                                                << QList<bool>{false, true};
        // The carried text has to build up over several chunks. With only the previous one kept, "
        // dupl" and "icates" would lack the "No".
        QTest::newRow("cut across three chunks") << QList<Chunk>{out("No"), out(" dupl"), out("icates")}
                                                 << QList<bool>{false, false, true};
        // Text carried over must not report a phrase a second time: the line feed adds nothing to
        // what was already found.
        QTest::newRow("found whole, then more output") << QList<Chunk>{out("no duplicates"), out("\n")}
                                                       << QList<bool>{true, false};
        // Joined, the halves would read "No duplicates found", so the two false answers show that
        // the streams are kept apart.
        QTest::newRow("halves on stdout and stderr")
            << QList<Chunk>{out("No dupli"), Chunk{"call1", "stderr", "cates found\n"}} << QList<bool>{false, false};
        QTest::newRow("halves in two commands")
            << QList<Chunk>{out("No dupli"), Chunk{"call2", "stdout", "cates found\n"}} << QList<bool>{false, false};
        QTest::newRow("dotted capital I") << QList<Chunk>{out("NO DUPL\u0130CATES\n")} << QList<bool>{false};
        // Unicode case folding turns U+017F into a plain "s", so a comparison by those rules would
        // match here. The detector ignores case but must not go that far.
        QTest::newRow("long s") << QList<Chunk>{out("no duplicate\u017f\n")} << QList<bool>{false};
        // The first lacks the final "s", the second has a hyphen for the space, and the third has
        // no space at all.
        QTest::newRow("near misses") << QList<Chunk>{out("no duplicate files; duplicate-group; noduplicates\n")}
                                     << QList<bool>{false};
    }

    void reports()
    {
        QFETCH(QList<Chunk>, chunks);
        QFETCH(QList<bool>, reported);
        // One detector takes all chunks of a row in order, since an answer can depend on the
        // chunks before it.
        DuplicateScanDetector detector;
        QList<bool> results;
        for (const Chunk &chunk : chunks)
            results << detector.chunkReportsScanDone(chunk.command, chunk.stream, chunk.text);
        QCOMPARE(results, reported);
    }

    // A command that ended, or a new run, continues no phrase begun before.
    void forgottenOutputContinuesNothing_data()
    {
        QTest::addColumn<bool>("clearAll");
        QTest::newRow("command ended") << false;
        QTest::newRow("new run") << true;
    }

    void forgottenOutputContinuesNothing()
    {
        QFETCH(bool, clearAll);
        DuplicateScanDetector detector;
        // Both commands now hold the same open half. Their ids are chosen so that "call1" is the
        // beginning of "call10", which would expose matching by prefix.
        QVERIFY(!detector.chunkReportsScanDone("call1", "stdout", u"No dupli"));
        QVERIFY(!detector.chunkReportsScanDone("call10", "stdout", u"No dupli"));
        if (clearAll)
            detector.clear();
        else
            detector.forgetCommand("call1");
        // With the first half remembered this would complete "No duplicates found", so a false
        // answer proves the half is gone.
        QVERIFY(!detector.chunkReportsScanDone("call1", "stdout", u"cates found"));
        // Forgetting one command leaves another whose id it begins.
        QCOMPARE(detector.chunkReportsScanDone("call10", "stdout", u"cates found"), !clearAll);
    }
};

QTEST_GUILESS_MAIN(DuplicateScanDetectorTest)
#include "tst_duplicate_scan_detector.moc"
