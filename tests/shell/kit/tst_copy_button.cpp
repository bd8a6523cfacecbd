/*
 * Checks the timing of a copy confirmation and what a copy leaves on the clipboard. A press sets
 * isCopied at once and schedules its own reset; overlapping presses each keep their schedule, so
 * the earliest reset ends the confirmation and later ones find nothing to change.
 */
#include "CopyConfirmation.h"
#include "Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

// The button's confirmation timing, with a short confirmation time standing for the 2 s.
class CopyButtonTest : public QObject {
    Q_OBJECT

private slots:
    void pressShowsConfirmationAndClearsIt();
    void eachPressClearsOnItsOwnSchedule();
    void startsInNormalLook();
    void pasteboardHoldsOnlyPlainText();
};

void CopyButtonTest::startsInNormalLook()
{
    CopyConfirmation confirmation;
    QVERIFY(!confirmation.isCopied());
    QCOMPARE(confirmation.confirmationMs(), 2000);
}

void CopyButtonTest::pressShowsConfirmationAndClearsIt()
{
    CopyConfirmation confirmation;
    confirmation.setConfirmationMs(100);
    QSignalSpy changes(&confirmation, &CopyConfirmation::isCopiedChanged);
    confirmation.press();
    QVERIFY(confirmation.isCopied());  // at once
    QCOMPARE(changes.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!confirmation.isCopied(), 1000);
    QCOMPARE(changes.size(), 2);
}

void CopyButtonTest::eachPressClearsOnItsOwnSchedule()
{
    CopyConfirmation confirmation;
    confirmation.setConfirmationMs(200);
    QElapsedTimer clock;
    clock.start();
    confirmation.press();
    QTest::qWait(150);
    confirmation.press();  // a second press does not extend the first one's confirmation
    QVERIFY(confirmation.isCopied());
    QTRY_VERIFY_WITH_TIMEOUT(!confirmation.isCopied(), 1000);
    // The presses come at about 0 and 150 ms, so their resets fall at about 200 and 350 ms.
    // Clearing before 330 can only be the first one's work.
    QVERIFY2(clock.elapsed() < 330, "the first press's reset cleared the confirmation");
    QSignalSpy changes(&confirmation, &CopyConfirmation::isCopiedChanged);
    // Waiting from about 200 to 450 ms takes in the second reset at about 350.
    QTest::qWait(250);  // the second press's reset runs without a visible change
    QVERIFY(!confirmation.isCopied());
    QCOMPARE(changes.size(), 0);
}

void CopyButtonTest::pasteboardHoldsOnlyPlainText()
{
    auto *rich = new QMimeData;
    // Puts HTML on the clipboard first, so the copy has to replace the old contents and not just
    // add text to them.
    rich->setHtml("<b>old</b>");
    QGuiApplication::clipboard()->setMimeData(rich);
    Pasteboard::copyToPasteboard("let a = 1\n");
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data);
    QCOMPARE(data->text(), QStringLiteral("let a = 1\n"));
    QVERIFY(!data->hasHtml());
}

QTEST_MAIN(CopyButtonTest)
#include "tst_copy_button.moc"
