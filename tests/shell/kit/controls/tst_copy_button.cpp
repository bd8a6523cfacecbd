/*
 * Checks that a press turns the copied state on at once and that a reset scheduled by that same
 * press turns it off after confirmationMs. Two cases hand the confirmation a FakeScheduler before
 * pressing and step it to the millisecond; another keeps the default scheduler and waits in real
 * time. The pasteboard case uses the application's clipboard, so the test runs under QTEST_MAIN
 * with a GUI application.
 */
#include "CopyConfirmation.h"
#include "EngineFakes.h"
#include "Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

// The button's confirmation timing, on a scheduler that the test advances by hand.
class CopyButtonTest : public QObject {
    Q_OBJECT

private slots:
    void pressShowsConfirmationAndClearsIt();
    void eachPressClearsOnItsOwnSchedule();
    void mainThreadTimersClearIt();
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
    // Declared before the confirmation, so it is destroyed after it.
    FakeScheduler scheduler;
    CopyConfirmation confirmation;
    confirmation.setScheduler(scheduler);
    QSignalSpy changes(&confirmation, &CopyConfirmation::isCopiedChanged);
    confirmation.press();
    QVERIFY(confirmation.isCopied());  // at once
    QCOMPARE(changes.size(), 1);
    // Brackets the default of 2000 ms: still shown at 1999, cleared at exactly 2000.
    scheduler.advance(1999);
    QVERIFY(confirmation.isCopied());
    scheduler.advance(1);
    QVERIFY(!confirmation.isCopied());
    QCOMPARE(changes.size(), 2);
}

void CopyButtonTest::eachPressClearsOnItsOwnSchedule()
{
    FakeScheduler scheduler;
    CopyConfirmation confirmation;
    confirmation.setScheduler(scheduler);
    confirmation.setConfirmationMs(200);
    confirmation.press();
    // Resets fall due at 200 (first press) and 350 (second press, made at 150).
    scheduler.advance(150);
    confirmation.press();  // a second press does not extend the first one's confirmation
    QVERIFY(confirmation.isCopied());
    scheduler.advance(50);
    QVERIFY2(!confirmation.isCopied(), "the first press's reset clears the confirmation");
    // Created after the clear at 200, so it counts only what the reset at 350 emits.
    QSignalSpy changes(&confirmation, &CopyConfirmation::isCopiedChanged);
    scheduler.advance(150);  // the second press's reset runs without a visible change
    QVERIFY(!confirmation.isCopied());
    QCOMPARE(changes.size(), 0);
    QCOMPARE(scheduler.pendingCount(), 0);
}

void CopyButtonTest::mainThreadTimersClearIt()
{
    CopyConfirmation confirmation;
    confirmation.setConfirmationMs(100);
    confirmation.press();
    QVERIFY(confirmation.isCopied());
    QTRY_VERIFY_WITH_TIMEOUT(!confirmation.isCopied(), 30'000);
}

void CopyButtonTest::pasteboardHoldsOnlyPlainText()
{
    // The clipboard takes ownership, so this is not deleted here. Its HTML would survive a copy
    // that merely added text.
    auto *rich = new QMimeData;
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
