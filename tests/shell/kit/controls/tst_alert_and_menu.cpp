// The Clear Conversations alert and the row menu are drawn in the app's own look: the app's
// background in either scheme, the destructive action in red, the trash symbol from the app's
// symbol table.
#include "Theme.h"
#include "SystemSymbols.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

// Qt's QML build generates this function for the module Tovik.Kit, turning the dot in its name
// into an underscore. It is declared by hand here so that initTestCase can call it.
extern void qml_register_types_Tovik_Kit();

// Each test builds a window from a QML snippet on the shared engine, finds its parts by objectName
// and reads or drives them through properties and signals looked up by name. The windows are
// locals of the tests, so they are gone before the engine is.
class TestAlertAndMenu : public QObject {
    Q_OBJECT

    QQmlEngine m_engine;

    // Puts the body inside a 600 by 500 Window and builds it from memory. The caller owns the
    // window, which outlives the component that made it. Null comes back when the QML fails to
    // build or its root is no window, so callers must check. The module has to be registered
    // first, which initTestCase does.
    std::unique_ptr<QQuickWindow> create(const QByteArray &body)
    {
        QQmlComponent component(&m_engine);
        component.setData("import Tovik.Kit\nimport QtQuick\nWindow { width: 600; height: 500\n" + body + "\n}", QUrl());
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
        if (!window)
            qWarning() << component.errorString();
        return window;
    }

    // Searched through the visual tree too: a Repeater's items are no QObject children.
    static QQuickItem *named(QObject *root, const char *name)
    {
        // The root is a plain QObject and its own name is not compared. Each item among its
        // QObject descendants is tried first itself, then with everything it holds in the visual
        // tree. The result is null when nothing matches.
        for (QQuickItem *item : root->findChildren<QQuickItem *>()) {
            if (item->objectName() == QLatin1String(name))
                return item;
            if (QQuickItem *found = namedChild(item, name))
                return found;
        }
        return nullptr;
    }

    static QQuickItem *namedChild(QQuickItem *item, const char *name)
    {
        // Depth first: a child's own name is tried before its subtree. The starting item is not
        // tested, as the caller has already compared it.
        for (QQuickItem *child : item->childItems()) {
            if (child->objectName() == QLatin1String(name))
                return child;
            if (QQuickItem *found = namedChild(child, name))
                return found;
        }
        return nullptr;
    }

    // The Clear Conversations alert, opened in an active window of its own; none when it does
    // not open.
    std::unique_ptr<QQuickWindow> openClearAlert(QObject *&alert)
    {
        // The alert opens while the window is being created, before the window is shown, so the
        // opened state is waited for further down.
        auto window = create("ConfirmationAlert { id: alert; objectName: 'alert'; title: 'Are you sure to clear all conversations' }\n"
                             "Component.onCompleted: alert.open()");
        if (!window)
            return nullptr;
        window->show();
        // Without an active window no item gets active focus, and the key test depends on that.
        window->requestActivate();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return nullptr;
        // The window owns the alert, so the pointer handed out is valid only while the caller
        // keeps the returned window.
        alert = window->findChild<QObject *>(QStringLiteral("alert"));
        if (!alert || !QTest::qWaitFor([alert] { return alert->property("opened").toBool(); }))
            return nullptr;
        return window;
    }

    // The control must have a background that is an item with a color; a null background is not
    // handled here.
    static QColor backgroundOf(QQuickItem *control)
    {
        return control->property("background").value<QQuickItem *>()->property("color").value<QColor>();
    }

private slots:
    void initTestCase()
    {
        qml_register_types_Tovik_Kit();
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    }

    void alertTakesTheAppLookAndSaysWhichActionDestroys_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void alertTakesTheAppLookAndSaysWhichActionDestroys()
    {
        QFETCH(bool, dark);
        // Set before the window is built, so that the alert comes up in this scheme from the
        // start.
        qputenv("TOVIK_COLOR_SCHEME", dark ? "dark" : "light");
        QObject *alert = nullptr;
        auto window = openClearAlert(alert);
        QVERIFY(window);
        auto *background = alert->property("background").value<QQuickItem *>();
        QCOMPARE(background->property("color").value<QColor>(), Theme::namedColor(Theme::Named::Background, dark));

        QQuickItem *destructive = named(alert, "destructiveButton");
        QQuickItem *cancel = named(alert, "cancelButton");
        QVERIFY(destructive && cancel);
        QCOMPARE(backgroundOf(destructive), Theme::systemColor(Theme::System::Red, dark));
        QVERIFY(backgroundOf(cancel) != backgroundOf(destructive));

        QSignalSpy confirmed(alert, SIGNAL(confirmed()));
        // Emits the button's signal directly, with no mouse involved, so this checks only the
        // wiring from the button to the alert's confirmed signal. The spy must already be
        // listening at this point.
        QMetaObject::invokeMethod(destructive, "clicked");
        QCOMPARE(confirmed.count(), 1);
        // Closing may take some turns of the event loop, so it is waited for, while the
        // confirmation is expected at once.
        QTRY_VERIFY(!alert->property("visible").toBool());
        qunsetenv("TOVIK_COLOR_SCHEME");
    }

    // The panel is as high as what it holds: the question and both buttons lie on it, not on
    // the window behind it.
    void alertDrawsItsContentOnAPanelOfItsOwn()
    {
        QObject *alert = nullptr;
        auto window = openClearAlert(alert);
        QVERIFY(window);
        auto *panel = alert->property("background").value<QQuickItem *>();
        // The panel and the items have different parents, so their rectangles are compared in
        // scene coordinates.
        const QRectF panelRect = panel->mapRectToScene(QRectF(0, 0, panel->width(), panel->height()));
        for (const char *name : {"alertTitle", "cancelButton", "destructiveButton"}) {
            QQuickItem *item = named(alert, name);
            QVERIFY2(item, name);
            const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            // A rectangle with a width but no height could still count as contained, so an item
            // that collapsed is caught by the height check.
            QVERIFY2(rect.height() > 0 && panelRect.contains(rect), name);
        }
    }

    // Escape cancels; Return presses the focused button, which is "Cancel" when the alert
    // opens: it confirms only after Tab has moved the focus to the action.
    void keysCancelUnlessTheActionHasTheFocus_data()
    {
        // Each row lists the keys in the order they are pressed and how many confirmations must
        // follow.
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("confirmations");
        QTest::newRow("Escape") << QList<int>{Qt::Key_Escape} << 0;
        QTest::newRow("Return on Cancel") << QList<int>{Qt::Key_Return} << 0;
        QTest::newRow("Enter on Cancel") << QList<int>{Qt::Key_Enter} << 0;
        QTest::newRow("Tab, Return") << QList<int>{Qt::Key_Tab, Qt::Key_Return} << 1;
        QTest::newRow("Tab, Escape") << QList<int>{Qt::Key_Tab, Qt::Key_Escape} << 0;
    }

    void keysCancelUnlessTheActionHasTheFocus()
    {
        QFETCH(QList<int>, keys);
        QFETCH(int, confirmations);
        QObject *alert = nullptr;
        auto window = openClearAlert(alert);
        QVERIFY(window);
        QQuickItem *cancel = named(alert, "cancelButton");
        // Keys sent before the focus has arrived would miss the button. The wait also proves that
        // Cancel holds the focus when the alert opens.
        QTRY_VERIFY(cancel->hasActiveFocus());
        QSignalSpy confirmed(alert, SIGNAL(confirmed()));
        for (int key : keys)
            QTest::keyClick(window.get(), Qt::Key(key));
        // The alert must close in every row, whether confirmed or cancelled. Only then is the
        // count read, so that a zero does not just mean looking too early.
        QTRY_VERIFY(!alert->property("visible").toBool());
        QCOMPARE(confirmed.count(), confirmations);
    }

    // Every button's title stands out from its fill, in both schemes.
    void buttonTitlesAreReadable_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void buttonTitlesAreReadable()
    {
        QFETCH(bool, dark);
        qputenv("TOVIK_COLOR_SCHEME", dark ? "dark" : "light");
        // The buttons are looked up below as alertButton0 to alertButton2, one for each entry of
        // this list.
        auto window = create("AlertDialog { id: alert; objectName: 'alert'; title: 'Full Disk Access Required'\n"
                             " buttons: [{text: 'Open Settings', kind: 'default'}, {text: 'Continue Limited', kind: 'plain'},"
                             " {text: 'Cancel', kind: 'plain'}] }\nComponent.onCompleted: alert.open()");
        QVERIFY(window);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QObject *alert = window->findChild<QObject *>(QStringLiteral("alert"));
        QTRY_VERIFY(alert->property("opened").toBool());
        const QColor panel = alert->property("background").value<QQuickItem *>()->property("color").value<QColor>();
        for (const char *name : {"alertButton0", "alertButton1", "alertButton2"}) {
            QQuickItem *button = named(alert, name);
            QVERIFY2(button, name);
            // The fill as drawn over the panel (a wash is translucent).
            const QColor wash = backgroundOf(button);
            const double a = wash.alphaF();
            // Each channel is mixed by the wash's alpha: a white wash (1.0) of alpha 0.2 over a
            // black panel (0.0) gives 0.2. With alpha 1 the panel drops out; with alpha 0 the fill
            // is the panel itself, which is then what the title has to stand out from.
            const QColor fill = QColor::fromRgbF(wash.redF() * a + panel.redF() * (1 - a), wash.greenF() * a + panel.greenF() * (1 - a),
                                                 wash.blueF() * a + panel.blueF() * (1 - a));
            const QColor ink = button->property("contentItem").value<QQuickItem *>()->property("color").value<QColor>();
            // Lightness runs from 0 to 1 and either side may be the lighter one. White ink (1.0)
            // passes on a fill of 0.5, a difference of 0.5, and fails on one of 0.7, a difference
            // of 0.3.
            QVERIFY2(qAbs(fill.lightnessF() - ink.lightnessF()) > 0.4, name);
        }
        qunsetenv("TOVIK_COLOR_SCHEME");
    }

    void rowMenuShowsTheTrashSymbolInRed()
    {
        auto window = create("DestructiveMenu { id: menu; objectName: 'menu' }\nComponent.onCompleted: menu.popup()");
        QVERIFY(window);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QObject *menu = window->findChild<QObject *>(QStringLiteral("menu"));
        QVERIFY(menu);
        QTRY_VERIFY(menu->property("opened").toBool());
        QQuickItem *entry = named(menu, "destructiveEntry");
        QVERIFY(entry);
        // Without this flag the test would pass when no item shows the symbol, as the color check
        // in the loop would never run.
        bool trashShown = false;
        for (QQuickItem *item : entry->findChildren<QQuickItem *>()) {
            // The symbol is drawn as text, so its item is recognised by the glyph. This test sets
            // no scheme of its own and therefore asks the theme which red applies.
            if (item->property("text").toString() == SystemSymbols::glyph(QStringLiteral("trash"))) {
                trashShown = true;
                QCOMPARE(item->property("color").value<QColor>(), Theme::systemColor(Theme::System::Red, Theme::applicationIsDark()));
            }
        }
        QVERIFY(trashShown);
        QSignalSpy triggered(menu, SIGNAL(triggered()));
        // Emits the entry's own signal, which the menu must pass on as its triggered signal
        // exactly once.
        QMetaObject::invokeMethod(entry, "triggered");
        QCOMPARE(triggered.count(), 1);
    }
};

QTEST_MAIN(TestAlertAndMenu)
#include "tst_alert_and_menu.moc"
