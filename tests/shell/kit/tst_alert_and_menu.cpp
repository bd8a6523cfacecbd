// The Clear Conversations alert and the row menu are drawn in the app's own look: the app's
// background in either scheme, the destructive action in red, the trash symbol from the app's
// symbol table.
#include "Palette.h"
#include "SystemSymbols.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

// Qt's QML tooling generates this function for the module; it is declared by hand here so
// initTestCase can register the types before a component imports them.
extern void qml_register_types_Tovik_Kit();

class TestAlertAndMenu : public QObject {
    Q_OBJECT

    QQmlEngine m_engine;

    std::unique_ptr<QQuickWindow> create(const QByteArray &body)
    {
        QQmlComponent component(&m_engine);
        component.setData("import Tovik.Kit\nimport QtQuick\nWindow { width: 600; height: 500\n" + body + "\n}", QUrl());
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
        if (!window)
            qWarning() << component.errorString();
        return window;
    }

    static QQuickItem *named(QObject *root, const char *name)
    {
        for (QQuickItem *item : root->findChildren<QQuickItem *>()) {
            if (item->objectName() == QLatin1String(name))
                return item;
        }
        return nullptr;
    }

    static QColor backgroundOf(QQuickItem *control)
    {
        // Goes through the property system because the controls are QML types without a C++ header
        // here. The control must have a background item with a color, since the pointer is used
        // unchecked.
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
        // Set before the window is created, so the alert is built with the row's scheme already in
        // place.
        qputenv("TOVIK_COLOR_SCHEME", dark ? "dark" : "light");
        auto window = create("ConfirmationAlert { id: alert; objectName: 'alert'; title: 'Are you sure to clear all conversations' }\n"
                             "Component.onCompleted: alert.open()");
        QVERIFY(window);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QObject *alert = window->findChild<QObject *>(QStringLiteral("alert"));
        QVERIFY(alert);
        QTRY_VERIFY(alert->property("opened").toBool());
        auto *background = alert->property("background").value<QQuickItem *>();
        // The scheme is passed explicitly, so the expected color comes from the test row and not
        // from the environment.
        QCOMPARE(background->property("color").value<QColor>(), Palette::namedColor(Palette::Named::Background, dark));

        QQuickItem *destructive = named(alert, "destructiveButton");
        QQuickItem *cancel = named(alert, "cancelButton");
        QVERIFY(destructive && cancel);
        QCOMPARE(backgroundOf(destructive), Palette::systemColor(Palette::System::Red, dark));
        QVERIFY(backgroundOf(cancel) != backgroundOf(destructive));

        QSignalSpy confirmed(alert, SIGNAL(confirmed()));
        // Emits the button's signal directly, without a mouse event, so the test does not depend
        // on layout. The alert must pass it on as confirmed within the same call, because the
        // count is read without waiting.
        QMetaObject::invokeMethod(destructive, "clicked");
        QCOMPARE(confirmed.count(), 1);
        QTRY_VERIFY(!alert->property("visible").toBool());
        // Removed again because the environment is shared by the whole process and would carry
        // over into the next test.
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
        // Without this flag the loop would also pass when no item shows the glyph, as the color
        // check runs only on a match.
        bool trashShown = false;
        for (QQuickItem *item : entry->findChildren<QQuickItem *>()) {
            if (item->property("text").toString() == SystemSymbols::glyph(QStringLiteral("trash"))) {
                trashShown = true;
                // This test sets no scheme of its own, so the expected red follows whichever one
                // the application is using.
                QCOMPARE(item->property("color").value<QColor>(), Palette::systemColor(Palette::System::Red, Palette::applicationIsDark()));
            }
        }
        QVERIFY(trashShown);
        QSignalSpy triggered(menu, SIGNAL(triggered()));
        QMetaObject::invokeMethod(entry, "triggered");
        QCOMPARE(triggered.count(), 1);
    }
};

QTEST_MAIN(TestAlertAndMenu)
#include "tst_alert_and_menu.moc"
