/*
 * Loads a small QML window around one markdown view, walks its item tree for visible text editors,
 * and compares their plain text with the expected strings. The sample puts the same kinds of
 * markup in a paragraph and in a table cell, so both are checked.
 */
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

extern void qml_register_types_Tovik_Kit();

// What a reader sees of an answer's text: character references show as the characters they
// stand for, and markup the agent wrote shows as text, in paragraphs and table cells alike.
class MarkdownTextTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qml_register_types_Tovik_Kit(); }
    void readerSeesCharactersNotMarkup();
};

void MarkdownTextTest::readerSeesCharactersNotMarkup()
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    // The doubled backslashes leave \n for the QML string to turn into line breaks, which the
    // table needs to start its rows.
    component.setData("import Tovik.Kit\nimport QtQuick\n"
                      "Window { width: 600; height: 500; visible: true\n"
                      "  MarkdownView { width: 560; markdown: 'a &lt;tag&gt; &amp; b <i>x</i> & c\\n\\n"
                      "| h |\\n|---|\\n| &lt;b&gt; <u>y</u> |\\n' } }",
                      QUrl());
    // Declared after the engine, so the window is destroyed before it.
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    QVERIFY(QTest::qWaitForWindowExposed(window));

    auto shownTexts = [&] {
        QStringList texts;
        QList<QQuickItem *> items{window->contentItem()};
        // Indexing stays valid while append grows the list, which a range loop would not.
        for (qsizetype i = 0; i < items.size(); ++i)
            items.append(items[i]->childItems());
        for (QQuickItem *item : items) {
            if (!item->inherits("QQuickTextEdit") || !item->isVisible())
                continue;
            const int length = item->property("length").toInt();
            QString shown;
            // getText returns the characters without formatting, whereas the text property could
            // return rich-text markup.
            QMetaObject::invokeMethod(item, "getText", Q_RETURN_ARG(QString, shown), Q_ARG(int, 0),
                                      Q_ARG(int, length));
            texts.append(shown);
        }
        return texts;
    };
    QTRY_VERIFY_WITH_TIMEOUT(shownTexts().size() >= 2, 30'000);
    const QStringList texts = shownTexts();
    // The match is against a whole editor's text, so stray extra characters fail too.
    QVERIFY2(texts.contains(QStringLiteral("a <tag> & b <i>x</i> & c")), qPrintable(texts.join(" | ")));
    QVERIFY2(texts.contains(QStringLiteral("<b> <u>y</u>")), qPrintable(texts.join(" | ")));
}

QTEST_MAIN(MarkdownTextTest)
#include "tst_markdown_text.moc"
