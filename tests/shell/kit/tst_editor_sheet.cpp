/*
 * Drives the conversation editor through its QML properties and its save signal. The conversation
 * given at creation decides the mode: an empty variant starts a new chat, while an existing
 * conversation fills the title and prompt. saveConversationDraft emits save with the finished
 * conversation one event loop turn later, so the tests wait before they count signals.
 */
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include "Conversation.h"

extern void qml_register_types_Tovik_Kit();

// The conversation editor as the sidebar and the chat screen use it.
class TestEditorSheet : public QObject
{
    Q_OBJECT

    std::unique_ptr<QQuickItem> makeEditor(QQmlEngine &engine, const QVariant &conversation)
    {
        QQmlComponent component(&engine);
        component.setData("import Tovik.Kit\nimport QtQuick\nAddConversationView {}", QUrl());
        // The conversation is an initial property, so it is there when the editor takes its
        // starting title and prompt from it. The engine must outlive the editor.
        std::unique_ptr<QQuickItem> editor(qobject_cast<QQuickItem *>(
            component.createWithInitialProperties({{QStringLiteral("conversation"), conversation}})));
        if (!editor)
            qWarning() << component.errorString();
        return editor;
    }

    QObject *saveButton(QQuickItem *editor)
    {
        return editor->findChild<QObject *>(QStringLiteral("saveButton"));
    }

private slots:
    void initTestCase() { qml_register_types_Tovik_Kit(); }

    void newChatSavesOnlyWithAName()
    {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        auto editor = makeEditor(engine, QVariant());
        QVERIFY(editor);
        QSignalSpy saved(editor.get(), SIGNAL(save(QVariant)));
        QObject *save = saveButton(editor.get());
        QVERIFY(save);
        QVERIFY(!save->property("enabled").toBool());

        // Calls the function directly, past the disabled button, to show that saving checks for a
        // name itself.
        QMetaObject::invokeMethod(editor.get(), "saveConversationDraft");
        // Saving is deferred, so a count of 0 taken at once would prove nothing; the wait lets a
        // wrong save arrive.
        QTest::qWait(20);
        QCOMPARE(saved.count(), 0); // an empty name saves nothing

        editor->setProperty("title", QStringLiteral("Weekly scan"));
        QVERIFY(save->property("enabled").toBool());
        QMetaObject::invokeMethod(editor.get(), "saveConversationDraft");
        QCOMPARE(saved.count(), 0); // the save runs one turn later
        QTRY_COMPARE(saved.count(), 1);
        // The signal carries a variant, so the conversation is unwrapped in two steps.
        const Conversation made = saved[0][0].value<QVariant>().value<Conversation>();
        QCOMPARE(made.title, QStringLiteral("Weekly scan"));
        QCOMPARE(made.prompt, QString());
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
        for (QObject *child : editor->findChildren<QObject *>())
            headingFound |= child->property("text").toString() == QStringLiteral("Edit Chat");
        QVERIFY(headingFound);

        QSignalSpy saved(editor.get(), SIGNAL(save(QVariant)));
        // Only the name is required: an emptied prompt must still save.
        editor->setProperty("prompt", QString());
        QMetaObject::invokeMethod(editor.get(), "saveConversationDraft");
        QTRY_COMPARE(saved.count(), 1);
        Conversation expected = existing;
        expected.prompt = QString();
        // The expected value is a copy of the original with just the prompt changed, so the
        // comparison also covers the id and the title.
        QCOMPARE(saved[0][0].value<QVariant>().value<Conversation>(), expected);
    }
};

QTEST_MAIN(TestEditorSheet)
#include "tst_editor_sheet.moc"
