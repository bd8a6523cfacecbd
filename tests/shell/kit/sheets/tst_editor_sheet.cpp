/*
 * Exercises the conversation editor three ways: as bare layout arithmetic, as a QML item built by
 * makeEditor, and inside a Sheet driven by key presses. Editors are created from inline QML,
 * driven through properties, invoked methods and window events, and judged by the signals and item
 * states that follow. Saving is deferred to a timer and focus or scrolling may settle later, so
 * results that need the event loop are polled with the QTRY macros. In each test the engine is
 * declared before the items it created, so it is destroyed after them.
 */
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

#include "Conversation.h"
#include "EditorSheetLayout.h"

#include <QQuickWindow>
#include <QWheelEvent>

// Declared by hand because this is the module's registration function, produced by Qt's QML
// tooling. Calling it also makes the linker keep the registration code when the module is linked
// statically.
extern void qml_register_types_Tovik_Kit();

// The conversation editor as the sidebar and the chat screen use it.
class TestEditorSheet : public QObject
{
    Q_OBJECT

    std::unique_ptr<QQuickItem> makeEditor(QQmlEngine &engine, const QVariant &conversation)
    {
        // The component lives only for this call, while the created item belongs to the caller.
        // The engine has to outlive that item.
        QQmlComponent component(&engine);
        component.setData("import Tovik.Kit\nimport QtQuick\nAddConversationView {}", QUrl());
        // The conversation is set as an initial property, so it is in place before the item's
        // bindings and completion handlers run. An invalid QVariant, as the new-chat tests pass,
        // means there is no conversation to edit.
        std::unique_ptr<QQuickItem> editor(qobject_cast<QQuickItem *>(
            component.createWithInitialProperties({{QStringLiteral("conversation"), conversation}})));
        // A QML error yields null, and the warning carries the reason. Callers check the result
        // with QVERIFY before they use it.
        if (!editor)
            qWarning() << component.errorString();
        return editor;
    }

    QObject *saveButton(QQuickItem *editor)
    {
        return editor->findChild<QObject *>(QStringLiteral("saveButton"));
    }

private slots:
    // Runs once before the tests, since type registration is process-wide and must come before the
    // first import of the module.
    void initTestCase() { qml_register_types_Tovik_Kit(); }

    void sheetFitsTheWindow_data()
    {
        QTest::addColumn<double>("available");
        QTest::addColumn<double>("prompt");
        QTest::addColumn<double>("gap");
        // With ample room both sizes stop growing: 900 gives the same prompt of 200 and gap of 56
        // as 595 does.
        QTest::newRow("roomy") << 900.0 << 200.0 << 56.0;
        QTest::newRow("just the full sheet") << 595.0 << 200.0 << 56.0;
        // Below the full size both sizes shrink. 595 - 200 - 2 * 56 and 476 - 161 - 2 * 16 both
        // leave 283 for the fixed part, so the two rows agree.
        QTest::newRow("the app's 600 x 500") << 476.0 << 161.0 << 16.0;
        QTest::newRow("short: prompt at its least") << 300.0 << 96.0 << 16.0;
    }

    void sheetFitsTheWindow()
    {
        QFETCH(double, available);
        QFETCH(double, prompt);
        QFETCH(double, gap);
        QCOMPARE(EditorSheetLayout::promptHeight(available), prompt);
        QCOMPARE(EditorSheetLayout::gapHeight(available), gap);
        // The sum can only fit once there is room for the fixed part, two gaps of 16 and a prompt
        // of 96. Below that the least sizes are still returned, and the sheet has to scroll
        // instead.
        if (available >= EditorSheetLayout::fixedHeight + 2 * 16 + 96)
            QVERIFY(EditorSheetLayout::fixedHeight + prompt + 2 * gap <= available);
    }

    void saveIsInViewAtTheAppSizeAndTheWheelScrollsAShortSheet_data()
    {
        QTest::addColumn<double>("available");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("600 x 500") << 476.0 << false;
        QTest::newRow("shorter") << 360.0 << true;
    }

    void saveIsInViewAtTheAppSizeAndTheWheelScrollsAShortSheet()
    {
        QFETCH(double, available);
        QFETCH(bool, scrolls);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        auto editor = makeEditor(engine, QVariant());
        QVERIFY(editor);
        // The limit is set by hand because no Sheet surrounds the editor here to supply its
        // available height.
        editor->setProperty("maximumHeight", available);
        QQuickWindow window;
        window.resize(600, 500);
        // This sets the visual parent only. The unique_ptr still owns the editor, and the window,
        // declared later, is destroyed first.
        editor->setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(editor->height() <= available, true);

        auto *save = qobject_cast<QQuickItem *>(saveButton(editor.get()));
        auto *scroller = editor->findChild<QQuickItem *>(QStringLiteral("sheetScroller"));
        QVERIFY(save && scroller);
        // Mapped into the editor's own coordinates, so its height is the lower edge of what can be
        // seen without scrolling.
        const QRectF saveArea = save->mapRectToItem(editor.get(), QRectF(0, 0, save->width(), save->height()));
        // One comparison serves both rows: at 476 the button's bottom must lie inside the editor,
        // and at 360 it must lie below the edge.
        QCOMPARE(saveArea.bottom() <= editor->height(), !scrolls);

        // A turn of the wheel over the (empty) prompt editor scrolls the sheet when it is too
        // short to show everything.
        QQuickItem *prompt = nullptr;
        // The text area is found by its C++ class name, which also matches QML types derived from
        // it. If there were several, the last one would be taken.
        for (QQuickItem *item : editor->findChildren<QQuickItem *>()) {
            if (item->inherits("QQuickTextArea"))
                prompt = item;
        }
        QVERIFY(prompt);
        const QPointF over = prompt->mapToScene(QPointF(prompt->width() / 2, 20));
        // An angle delta of -120 is one notch of an ordinary wheel, turned down. The event goes to
        // the window, so normal delivery decides whether the prompt editor or the scroller behind
        // it takes it.
        QWheelEvent wheel(over, window.mapToGlobal(over), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QGuiApplication::sendEvent(&window, &wheel);
        // Scrolling may take some event loop turns, so the short sheet is polled. The sheet that
        // fits must still be at 0 right after the event.
        if (scrolls)
            QTRY_VERIFY(scroller->property("contentY").toDouble() > 0);
        else
            QCOMPARE(scroller->property("contentY").toDouble(), 0.0);
    }

    void newChatSavesOnlyWithAName()
    {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        auto editor = makeEditor(engine, QVariant());
        QVERIFY(editor);
        // The signal is declared in QML and has no C++ member pointer, so the spy needs the string
        // form.
        QSignalSpy saved(editor.get(), SIGNAL(save(QVariant)));
        QObject *save = saveButton(editor.get());
        QVERIFY(save);
        QVERIFY(!save->property("enabled").toBool());

        // Called directly although the button is disabled, so the name check inside the save
        // itself is tested too.
        QMetaObject::invokeMethod(editor.get(), "saveConversationDraft");
        // The save runs one turn later, on the editor's timer: once that has run, it would have come.
        const auto saveDue = [&] {
            // The children are collected again on each call, and the result is true once no QML
            // timer among them is running. Without this wait, a count of 0 could just mean that
            // the save had not run yet.
            const QList<QObject *> parts = editor->findChildren<QObject *>();
            return std::none_of(parts.begin(), parts.end(), [](QObject *part) {
                return part->inherits("QQmlTimer") && part->property("running").toBool();
            });
        };
        QTRY_VERIFY(saveDue());
        QCOMPARE(saved.count(), 0); // an empty name saves nothing

        editor->setProperty("title", QStringLiteral("Weekly scan"));
        QVERIFY(save->property("enabled").toBool());
        QMetaObject::invokeMethod(editor.get(), "saveConversationDraft");
        QCOMPARE(saved.count(), 0); // the save runs one turn later
        QTRY_COMPARE(saved.count(), 1);
        // The QML signal carries a QVariant, which the spy wraps in another one, hence the two
        // steps to reach the Conversation.
        const Conversation made = saved[0][0].value<QVariant>().value<Conversation>();
        QCOMPARE(made.title, QStringLiteral("Weekly scan"));
        QCOMPARE(made.prompt, QString());
        // 36 characters is the length of a UUID without braces: 32 hex digits and 4 hyphens.
        QCOMPARE(made.id.size(), 36);
    }

    void editChatStartsFromTheConversationAndKeepsItsId()
    {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        Conversation existing = Conversation::withDefaults(QStringLiteral("ID-7"), QStringLiteral("Network"),
                                                           QStringLiteral("Be brief."));
        auto editor = makeEditor(engine, QVariant::fromValue(existing));
        QVERIFY(editor);
        QCOMPARE(editor->property("title").toString(), QStringLiteral("Network"));
        QCOMPARE(editor->property("prompt").toString(), QStringLiteral("Be brief."));
        bool headingFound = false;
        // Objects without a text property give an empty string, which never matches, so every
        // child can be asked without checking its type.
        for (QObject *child : editor->findChildren<QObject *>())
            headingFound |= child->property("text").toString() == QStringLiteral("Edit Chat");
        QVERIFY(headingFound);

        QSignalSpy saved(editor.get(), SIGNAL(save(QVariant)));
        // Emptying the prompt is a valid edit, unlike emptying the name, so this save must go
        // through.
        editor->setProperty("prompt", QString());
        QMetaObject::invokeMethod(editor.get(), "saveConversationDraft");
        QTRY_COMPARE(saved.count(), 1);
        // Expected is the original with one field changed, so the id and the other compared fields
        // must come back untouched.
        Conversation expected = existing;
        expected.prompt = QString();
        QCOMPARE(saved[0][0].value<QVariant>().value<Conversation>(), expected);
    }

    // The New Chat sheet as the sidebar presents it, driven by keys only: the name field has the
    // focus when it opens, Tab goes from control to control (the prompt gets no tab character)
    // and shows where it is, and a stray key on the close button or Escape does not lose what
    // was typed: the sheet asks first, and "Keep Editing" returns to the form as it was.
    void keysReachEveryControlAndNeverLoseTypedText()
    {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData("import Tovik.Kit\nimport QtQuick\n"
                          "Item {\n"
                          "  id: host; width: 600; height: 500\n"
                          "  property bool shown: false\n"
                          "  Sheet {\n"
                          "    id: sheet\n"
                          "    presented: host.shown\n"
                          "    onDismissed: host.shown = false\n"
                          "    handlesEscape: true\n"
                          "    contentItem: Loader {\n"
                          "      focus: true\n"
                          "      active: sheet.presented\n"
                          "      sourceComponent: AddConversationView {\n"
                          "        maximumHeight: sheet.availableContentHeight\n"
                          "        onClose: host.shown = false\n"
                          "      }\n"
                          "    }\n"
                          "  }\n"
                          "}\n",
                          QUrl());
        std::unique_ptr<QQuickItem> host(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(host, qPrintable(component.errorString()));
        QQuickWindow window;
        window.resize(600, 500);
        host->setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Looked up by name on each use, because the Loader destroys the editor when the sheet
        // closes and builds another when it opens. A pointer kept from the first opening would
        // dangle.
        const auto item = [&](const char *name) { return host->findChild<QQuickItem *>(QString::fromLatin1(name)); };
        const auto opened = [&](const char *name) {
            // Searched as a QObject because a Quick Controls popup is not an item. A popup that
            // does not exist counts as closed.
            QObject *popup = host->findChild<QObject *>(QString::fromLatin1(name));
            return popup && popup->property("opened").toBool();
        };

        host->setProperty("shown", true);
        // The Loader creates the form only once the sheet is presented, so the field's existence
        // is polled together with its focus.
        QTRY_VERIFY(item("nameField") && item("nameField")->hasActiveFocus());
        for (char key : QByteArray("Weekly"))
            QTest::keyClick(&window, key);
        QCOMPARE(item("nameField")->property("text").toString(), QStringLiteral("Weekly"));
        QTest::keyClick(&window, Qt::Key_Tab);
        QVERIFY(item("promptEditor")->hasActiveFocus());
        QTest::keyClick(&window, 'x');
        QTest::keyClick(&window, Qt::Key_Tab);
        QCOMPARE(item("promptEditor")->property("text").toString(), QStringLiteral("x"));
        QVERIFY(!item("promptEditor")->hasActiveFocus());
        // Stops as soon as the close button has the focus and gives up after four more Tabs, so a
        // broken focus chain fails instead of looping for ever.
        for (int i = 0; i < 4 && !item("closeButton")->hasActiveFocus(); ++i)
            QTest::keyClick(&window, Qt::Key_Tab);
        QVERIFY(item("closeButton")->hasActiveFocus());
        QVERIFY(item("closeButton")->findChild<QQuickItem *>(QStringLiteral("focusRing"))->isVisible());

        // A stray Space on the close button: the sheet stays and asks.
        QTest::keyClick(&window, Qt::Key_Space);
        QTRY_VERIFY(opened("discardAlert"));
        QVERIFY(host->property("shown").toBool());
        QTest::keyClick(&window, Qt::Key_Return); // "Keep Editing" has the focus
        QTRY_VERIFY(!opened("discardAlert"));
        QVERIFY(host->property("shown").toBool());
        // The focus goes back to the name field, not to the close button that raised the question.
        QTRY_VERIFY(item("nameField")->hasActiveFocus());
        QCOMPARE(item("nameField")->property("text").toString(), QStringLiteral("Weekly"));
        QCOMPARE(item("promptEditor")->property("text").toString(), QStringLiteral("x"));

        // Escape asks too; "Discard" closes.
        QTest::keyClick(&window, Qt::Key_Escape);
        QTRY_VERIFY(opened("discardAlert"));
        QVERIFY(host->property("shown").toBool());
        // Keep Editing has the focus when the alert opens, so one Tab moves on to Discard and
        // Return presses it.
        QTest::keyClick(&window, Qt::Key_Tab);
        QTest::keyClick(&window, Qt::Key_Return);
        QTRY_VERIFY(!host->property("shown").toBool());

        // A form with nothing typed closes on Escape at once.
        host->setProperty("shown", true);
        // The Loader built a new form for this opening, so both fields are empty again and there
        // is nothing to ask about.
        QTRY_VERIFY(item("nameField") && item("nameField")->hasActiveFocus());
        QTest::keyClick(&window, Qt::Key_Escape);
        QTRY_VERIFY(!host->property("shown").toBool());
    }
};

QTEST_MAIN(TestEditorSheet)
#include "tst_editor_sheet.moc"
