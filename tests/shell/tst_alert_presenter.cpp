// The engine's alerts are shown over the main window in the app's alert look, one at a time,
// and the choice goes back to whoever asked.
#include "DesktopAlertPresenter.h"
#include "ShellTestSetup.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

// The presenter is shared by the whole process, while each test makes its own window with an
// EngineAlertHost. present() takes a request and a callback, the host shows the current request,
// and the callback receives the index of the chosen button. The callbacks capture local lists by
// reference, so each test must see its alerts answered before it returns; one left waiting would
// also turn up in the next test's window.
class TestAlertPresenter : public QObject
{
    Q_OBJECT

    QQmlEngine m_engine;

    std::unique_ptr<QQuickWindow> hostWindow()
    {
        QQmlComponent component(&m_engine);
        component.setData("import QtQuick\nimport Tovik.Shell\nWindow { width: 600; height: 500; EngineAlertHost {} }", QUrl());
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
        if (!window)
            qWarning() << component.errorString();
        return window;
    }

    // The visible item of that name under the alert's panel (its buttons come from a Repeater,
    // so they are found through the visual tree).
    static QQuickItem *named(QObject *alert, const QString &name)
    {
        // Starts from the parent of the content item, so items beside the content, such as the
        // panel or a row of buttons, are searched too.
        auto *popupItem = alert->property("contentItem").value<QQuickItem *>();
        return popupItem ? namedChild(popupItem->parentItem(), name) : nullptr;
    }

    // Searches depth first and returns the first match. isVisible takes the ancestors into
    // account, so nothing inside a hidden alert is found.
    static QQuickItem *namedChild(QQuickItem *item, const QString &name)
    {
        for (QQuickItem *child : item->childItems()) {
            if (child->objectName() == name && child->isVisible())
                return child;
            if (QQuickItem *found = namedChild(child, name))
                return found;
        }
        return nullptr;
    }

    // Gives null unless the alert is fully open, including while it is opening or closing, so
    // tests can poll it in both directions.
    static QObject *shownAlert(QQuickWindow *window)
    {
        QObject *alert = window->findChild<QObject *>(QStringLiteral("engineAlert"));
        return alert && alert->property("opened").toBool() ? alert : nullptr;
    }

    static AlertRequest fullDiskAccess()
    {
        // The order of the button labels fixes the answers: 0 is Open Settings, 1 is Continue
        // Limited and 2 is Cancel.
        return {QStringLiteral("Full Disk Access Required"), QStringLiteral("Kelvane needs this permission\n\n• Scanning"),
                AlertRequest::Style::Informational, QStringLiteral("shield.checkered"), QStringLiteral("Security Shield"),
                {QStringLiteral("Open Settings"), QStringLiteral("Continue Limited"), QStringLiteral("Cancel")}};
    }

private slots:
    void initTestCase()
    {
        prepareShellTest();
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    }

    // The title, the explanation and the three buttons lie on the alert's own panel.
    void showsTheAlertOnAPanelOfItsOwn()
    {
        auto window = hostWindow();
        QVERIFY(window);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // A list and not a single number, so a callback that ran twice would show as a second
        // entry.
        QList<int> choices;
        DesktopAlertPresenter::shared().present(fullDiskAccess(), [&](int index) { choices.append(index); });
        QTRY_VERIFY(shownAlert(window.get()));
        QObject *alert = shownAlert(window.get());
        QCOMPARE(named(alert, QStringLiteral("alertTitle"))->property("text").toString(), QStringLiteral("Full Disk Access Required"));
        QQuickItem *explanation = named(alert, QStringLiteral("alertInformativeText"));
        QCOMPARE(explanation->property("text").toString(), fullDiskAccess().informativeText);
        // Plain text keeps the line breaks and the bullet as written and stops the message from
        // being read as markup.
        QCOMPARE(explanation->property("textFormat").toInt(), int(Qt::PlainText));
        auto *panel = alert->property("background").value<QQuickItem *>();
        // The panel and the items have different parents, so both are mapped to scene coordinates
        // before they are compared.
        const QRectF panelRect = panel->mapRectToScene(QRectF(0, 0, panel->width(), panel->height()));
        QVERIFY(QRectF(0, 0, 600, 500).contains(panelRect));
        for (const QString &name : {QStringLiteral("alertTitle"), QStringLiteral("alertInformativeText"),
                                    QStringLiteral("alertButton0"), QStringLiteral("alertButton1"), QStringLiteral("alertButton2")}) {
            QQuickItem *item = named(alert, name);
            QVERIFY2(item, qPrintable(name));
            const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            // The height is checked separately because a rectangle with a width but no height
            // could still count as lying inside the panel.
            QVERIFY2(rect.height() > 0 && panelRect.contains(rect), qPrintable(name));
        }
        QCOMPARE(named(alert, QStringLiteral("alertButton1"))->property("text").toString(), QStringLiteral("Continue Limited"));
        QMetaObject::invokeMethod(named(alert, QStringLiteral("alertButton1")), "clicked");
        QTRY_COMPARE(choices, QList<int>({1}));
        QTRY_VERIFY(!shownAlert(window.get()));
        // The queue must be empty as well; a closed alert alone would not show that.
        QVERIFY(!DesktopAlertPresenter::shared().hasAlert());
    }

    // Return presses the default (first) button, which has the focus; Escape closes without a
    // choice (-1); an alert asked for meanwhile follows once the first has gone.
    void keysAnswerAndAlertsWaitTheirTurn()
    {
        auto window = hostWindow();
        QVERIFY(window);
        window->show();
        // An item gets active focus only in an active window, and the key presses below depend on
        // that focus.
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QList<int> first, second;
        DesktopAlertPresenter::shared().present(fullDiskAccess(), [&](int index) { first.append(index); });
        // Presented while the first alert is unanswered, so it has to wait in line.
        DesktopAlertPresenter::shared().present({QStringLiteral("Grant Permission"), QStringLiteral("In System Settings:"),
                                                 AlertRequest::Style::Informational, {}, {}, {QStringLiteral("OK")}},
                                                [&](int index) { second.append(index); });
        QTRY_VERIFY(shownAlert(window.get()));
        // Waits for the focus before the key is sent, because Return goes to whichever item has it
        // at that moment.
        QTRY_VERIFY(named(shownAlert(window.get()), QStringLiteral("alertButton0"))->hasActiveFocus());
        QTest::keyClick(window.get(), Qt::Key_Return);
        QTRY_COMPARE(first, QList<int>({0}));
        QVERIFY(second.isEmpty());
        // An open alert alone is not enough here, as the first may still be closing; the title
        // tells the two apart. The null check comes first because no alert may be open between
        // them.
        QTRY_VERIFY(shownAlert(window.get())
                    && named(shownAlert(window.get()), QStringLiteral("alertTitle"))->property("text") == QStringLiteral("Grant Permission"));
        QTRY_VERIFY(named(shownAlert(window.get()), QStringLiteral("alertButton0"))->hasActiveFocus());
        QTest::keyClick(window.get(), Qt::Key_Escape);
        QTRY_COMPARE(second, QList<int>({-1}));
        QTRY_VERIFY(!shownAlert(window.get()));
        // Escape on the second alert must not reach the first one's callback again.
        QCOMPARE(first, QList<int>({0}));
    }

    // An alert answered elsewhere (not by its buttons) leaves the window, with nothing on it.
    void anAlertAnsweredElsewhereCloses()
    {
        auto window = hostWindow();
        QVERIFY(window);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QList<int> choices;
        DesktopAlertPresenter::shared().present(fullDiskAccess(), [&](int index) { choices.append(index); });
        QTRY_VERIFY(shownAlert(window.get()));
        // The callback runs inside this call, since the next line compares the list without
        // waiting.
        DesktopAlertPresenter::shared().answer(-1);
        QCOMPARE(choices, QList<int>({-1}));
        // Looked up directly because shownAlert already gives null once closing starts, while this
        // test waits until the alert is no longer visible.
        QObject *alert = window->findChild<QObject *>(QStringLiteral("engineAlert"));
        QTRY_VERIFY(!alert->property("visible").toBool());
        // Checked again after closing, because an alert that closes without a button press could
        // report a second -1.
        QCOMPARE(choices, QList<int>({-1}));
    }
};

QTEST_MAIN(TestAlertPresenter)
#include "tst_alert_presenter.moc"
