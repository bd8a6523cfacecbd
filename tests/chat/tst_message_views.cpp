/*
 * Builds chat message rows from short QML snippets, drives them through their properties, signals
 * and wheel events, and checks the text, sizes, types and models that result. Sizing and text
 * rules are called directly as C++ functions, while rows are made by one helper on a shared engine
 * and found again by walking their child items. Tests that depend on list layout, drawn frames or
 * input first show the item in a window and wait for it to be exposed. Model values are mostly
 * compared at once, but what is laid out or drawn is polled, because it follows only as the event
 * loop turns.
 */
#include "MessageRowRules.h"
#include "TerminalBlockModel.h"
#include "ToolSession.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLocale>
#include <QMimeData>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWheelEvent>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <functional>
#include <memory>

// The QML modules are linked in as static plugins. These macros refer to them by symbol so that
// the linker keeps them; without that, the imports which create() puts before each snippet would
// not resolve.
Q_IMPORT_QML_PLUGIN(Tovik_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tovik_ChatPlugin)

// The message rows built from QML without a window: which row a message gets, what it shows,
// and that the per-message actions are never called.
class MessageViewsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds the private slots by introspection and runs initTestCase() before the others.
    // A slot ending in _data is not a test of its own: it fills the table whose rows are fed one
    // by one to the slot of the same name without the suffix.
    void initTestCase();
    void rowKinds_data();
    void rowKinds();
    void textRules();
    void rowWidths_data();
    void rowWidths();
    void messageViewPicksItsRow_data();
    void messageViewPicksItsRow();
    void emptyAnswerTakesNoRoom();
    void userBubbleShowsTrimmedText();
    void errorRowButtonsCallTheirActions();
    void terminalBlockShowsASession();
    void terminalBlockStreamsLongOutput();
    void terminalHeaderWrapsBetweenWords_data();
    void terminalHeaderWrapsBetweenWords();
    void terminalBlockRestsAfterLongOutput();
    void answerFollowsStreamingText();
    void copyButtonCopiesOnceAndConfirms();
    void codeBlockCopiesItsRawCode();
    void codeBlockKeepsSpaceBelowIt();
    void wheelGoesOnToTheTimeline_data();
    void wheelGoesOnToTheTimeline();

private:
    // Hands the caller ownership of the root item, or null when the QML cannot be built, so
    // callers verify the result before using it.
    std::unique_ptr<QQuickItem> create(const QByteArray &qml);
    // Shared by all tests. Items must be gone before their engine is, which holds because the
    // tests keep them in local variables while the engine lives as long as the test object.
    QQmlEngine m_engine;
};

void MessageViewsTest::initTestCase()
{
    // Has to happen before the first snippet is compiled, since imports are looked up along this
    // path when a component loads.
    m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
}

std::unique_ptr<QQuickItem> MessageViewsTest::create(const QByteArray &qml)
{
    // The component may go out of scope at the end of this function; the object it created lives
    // on without it.
    QQmlComponent component(&m_engine);
    component.setData("import Tovik.Kit\nimport Tovik.Chat\nimport QtQuick\n" + qml, QUrl("qrc:/test.qml"));
    std::unique_ptr<QObject> object(component.create());
    if (!object)
        qWarning() << component.errorString();
    // Moves ownership from the QObject pointer to the item pointer. After a failed creation
    // release() gives null, the cast keeps it null, and the caller sees an empty pointer.
    return std::unique_ptr<QQuickItem>(qobject_cast<QQuickItem *>(object.release()));
}

// Only the exact strings "new_session" and "user" have a kind of their own. Everything else falls
// back to Assistant, including the empty role and "User", which shows that the match is
// case-sensitive.
void MessageViewsTest::rowKinds_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<MessageRowRules::RowKind>("kind");
    QTest::newRow("marker") << "new_session" << MessageRowRules::NewSession;
    QTest::newRow("user") << "user" << MessageRowRules::User;
    QTest::newRow("assistant") << "assistant" << MessageRowRules::Assistant;
    QTest::newRow("system") << "system" << MessageRowRules::Assistant;
    QTest::newRow("function") << "function" << MessageRowRules::Assistant;
    QTest::newRow("User with a capital") << "User" << MessageRowRules::Assistant;
    QTest::newRow("empty role") << "" << MessageRowRules::Assistant;
}

void MessageViewsTest::rowKinds()
{
    QFETCH(QString, role);
    QFETCH(MessageRowRules::RowKind, kind);
    QCOMPARE(MessageRowRules::rowKind(role), kind);
}

void MessageViewsTest::textRules()
{
    QCOMPARE(MessageRowRules::userText("  hi there \n"), QStringLiteral("hi there"));
    QVERIFY(!MessageRowRules::drawsAnswer(""));
    QVERIFY(MessageRowRules::drawsAnswer(" \n "));  // not empty by the test, drawn empty
    // Space before the heading mark goes too, not just the trailing break, so the Markdown starts
    // at "#".
    QCOMPARE(MessageRowRules::answerSource("\n # Title \n"), QStringLiteral("# Title"));
    // The result is the opposite of the argument: false gives the bright mode, true the other one.
    QVERIFY(MessageRowRules::codeBrightMode(false));
    QVERIFY(!MessageRowRules::codeBrightMode(true));
}

void MessageViewsTest::messageViewPicksItsRow_data()
{
    QTest::addColumn<QString>("role");
    // Holds only the start of the class name. QML adds a generated suffix to the class names of
    // types defined in QML, which is why the test compares with startsWith().
    QTest::addColumn<QByteArray>("rowType");
    QTest::newRow("marker") << "new_session" << QByteArray("NewSessionMessageView");
    QTest::newRow("user") << "user" << QByteArray("MineMessageView");
    QTest::newRow("assistant") << "assistant" << QByteArray("ZelbitMessageView");
    QTest::newRow("unknown") << "tool" << QByteArray("ZelbitMessageView");
}

void MessageViewsTest::messageViewPicksItsRow()
{
    QFETCH(QString, role);
    QFETCH(QByteArray, rowType);
    // All three action handlers raise the same counter, so a single comparison with 0 at the end
    // shows that none of them fired while the row was built, even with the actions shown.
    auto view = create(QStringLiteral(
        "MessageView { width: 700; property int calls: 0\n"
        "  message: ({ role: \"%1\", content: \"Some *text*\" })\n"
        "  onDeleteRequested: calls++; onCopyRequested: calls++\n"
        "  onShareRequested: calls++; showActions: true }").arg(role).toUtf8());
    QVERIFY(view);
    QTRY_VERIFY(view->implicitHeight() > 0);
    const auto children = view->findChildren<QQuickItem *>();
    const bool found = std::any_of(children.begin(), children.end(), [&](QQuickItem *item) {
        return QByteArray(item->metaObject()->className()).startsWith(rowType);
    });
    QVERIFY2(found, rowType.constData());
    QCOMPARE(view->property("calls").toInt(), 0);
}

void MessageViewsTest::emptyAnswerTakesNoRoom()
{
    // Two contents that look alike but differ: "" takes no height at all, while spaces and a line
    // break count as an answer and keep the padding. This is the same line that drawsAnswer()
    // draws in textRules().
    auto empty = create("MessageView { width: 700; message: ({ role: \"assistant\", content: \"\" }) }");
    QVERIFY(empty);
    QCOMPARE(empty->implicitHeight(), 0.0);
    auto blank = create("MessageView { width: 700; message: ({ role: \"assistant\", content: \"  \\n \" }) }");
    QVERIFY(blank);
    QCOMPARE(blank->implicitHeight(), 16.0);  // the padding above and below an empty answer
}

void MessageViewsTest::userBubbleShowsTrimmedText()
{
    auto view = create("MineMessageView { width: 700; content: \"  hello \\n\" }");
    QVERIFY(view);
    QCOMPARE(view->property("shownText").toString(), QStringLiteral("hello"));
    // At 700 wide the margins alone would allow 700 - 24 - 24 - 80 = 572, so this checks the fixed
    // upper limit rather than the margins.
    QVERIFY(view->property("maxBubbleWidth").toDouble() <= 480);
}

void MessageViewsTest::errorRowButtonsCallTheirActions()
{
    auto view = create(
        "ErrorMessageView { width: 700; errorMessage: \"Boom\"; property int retries: 0; property int clears: 0\n"
        "  onRetryRequested: retries++; onClearRequested: clears++ }");
    QVERIFY(view);
    // The buttons are told apart by order alone: the first one found has to be retry and the
    // second clear. Swapping them in the QML makes this test fail although both still work.
    QList<QObject *> buttons;
    for (QQuickItem *item : view->findChildren<QQuickItem *>()) {
        if (QByteArray(item->metaObject()->className()).startsWith("CircleSymbolButton"))
            buttons.append(item);
    }
    QCOMPARE(buttons.size(), 2);
    // Emits the button's signal by name, so neither a window nor a mouse event is needed. Two
    // retries against one clear make the counts differ, so handlers wired to the wrong button
    // would show.
    QMetaObject::invokeMethod(buttons[0], "clicked");
    QMetaObject::invokeMethod(buttons[0], "clicked");
    QCOMPARE(view->property("retries").toInt(), 2);
    QCOMPARE(view->property("clears").toInt(), 0);
    QMetaObject::invokeMethod(buttons[1], "clicked");
    QCOMPARE(view->property("clears").toInt(), 1);
    QCOMPARE(view->property("retries").toInt(), 2);
}

// The text views of a terminal block's output area that lie in sight, top to bottom.
static QList<QQuickItem *> outputViewsInSight(QQuickItem *block)
{
    // Without an output area the list is empty rather than an error, which lets callers poll until
    // the area exists.
    auto *area = block->findChild<QQuickItem *>("outputArea");
    if (!area)
        return {};
    // The views are direct children of the flickable's content item, so their y is in content
    // coordinates and is compared with contentY, not with the window. With contentY 100 and a
    // height of 200, sight runs from 100 to 300; a view from 80 to 100 only touches the edge and
    // is left out.
    auto *content = area->property("contentItem").value<QQuickItem *>();
    const double top = area->property("contentY").toDouble();
    const double bottom = top + area->height();
    QList<QQuickItem *> views;
    for (QQuickItem *item : content->childItems()) {
        if (item->inherits("QQuickTextEdit") && item->isVisible() && item->y() < bottom && item->y() + item->height() > top)
            views.append(item);
    }
    // The order of a list's child items need not follow their position, so they are sorted by y
    // before being read as text.
    std::sort(views.begin(), views.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
    return views;
}

// What the output area shows: the text of the views in sight, one under another.
static QString outputInSight(QQuickItem *block)
{
    // The line break between two neighbouring views belongs to neither text. Joining with a single
    // break therefore gives back a piece of the output exactly, which the streaming test relies on
    // when it compares this with the tail.
    QStringList texts;
    for (QQuickItem *view : outputViewsInSight(block))
        texts.append(view->property("text").toString());
    return texts.join(u'\n');
}

// Shows `item` in `window`, so that lists lay out their rows.
static bool showInWindow(QQuickItem *item, QQuickWindow &window)
{
    window.resize(700, 500);
    // Sets the visual parent only. The caller's unique_ptr still owns the item and deletes it.
    item->setParentItem(window.contentItem());
    window.show();
    return QTest::qWaitForWindowExposed(&window);
}

void MessageViewsTest::terminalBlockShowsASession()
{
    auto view = create("ToolSessionView { width: 700 }");
    QVERIFY(view);
    QQuickWindow window;
    QVERIFY(showInWindow(view.get(), window));
    ToolSession session;
    session.id = "call_7";
    session.command = " ls -la \n";
    // The chunks are cut inside "drwx", so a separator put between chunks would show up in the
    // joined text.
    session.output = {"total 0\ndrw", "x 2 me\n"};
    // The variant holds a copy of the session. Later changes to the local variable reach the view
    // only when the property is set again, as is done below after the command ends.
    view->setProperty("session", QVariant::fromValue(session));
    // This pointer is used again after the second session value is set, so the view has to update
    // its model in place and not replace it.
    auto *terminal = view->findChild<TerminalBlockModel *>();
    QVERIFY(terminal);
    QCOMPARE(terminal->commandText(), QStringLiteral("ls -la"));
    QCOMPARE(terminal->shownOutput(), QStringLiteral("total 0\ndrwx 2 me\n"));
    QVERIFY(!terminal->isComplete());
    // What the user sees.
    QTRY_COMPARE(outputInSight(view.get()), QStringLiteral("total 0\ndrwx 2 me\n"));

    session.output.append("done\n");
    session.isComplete = true;
    view->setProperty("session", QVariant::fromValue(session));
    QCOMPARE(terminal->fullOutput(), QStringLiteral("total 0\ndrwx 2 me\ndone\n"));
    QTRY_COMPARE(outputInSight(view.get()), QStringLiteral("total 0\ndrwx 2 me\ndone\n"));
    QVERIFY(terminal->isComplete());
}

void MessageViewsTest::terminalHeaderWrapsBetweenWords_data()
{
    QTest::addColumn<int>("width");
    for (int width : {150, 180, 200, 240, 300})
        QTest::addRow("%d wide", width) << width;
}

// The command in the block's header breaks into lines between words: after a space, or after a
// slash between the folders of a path, never inside a word.
void MessageViewsTest::terminalHeaderWrapsBetweenWords()
{
    QFETCH(int, width);
    const QString command = QStringLiteral("bash -lc 'echo first command; ls -la ~/Documents/reports; pwd'");
    auto view = create("ToolSessionView { width: " + QByteArray::number(width) + "; command: \"" + command.toUtf8() + "\" }");
    QVERIFY(view);
    QQuickWindow window;
    QVERIFY(showInWindow(view.get(), window));
    QQuickItem *header = nullptr;
    for (QQuickItem *item : view->findChildren<QQuickItem *>()) {
        if (item->inherits("QQuickTextEdit") && item->property("text").toString() == command)
            header = item;
    }
    QVERIFY(header);
    // With a single line the loop below would have nothing to check and would pass for the wrong
    // reason.
    QVERIFY(header->property("lineCount").toInt() > 1);
    qreal lineTop = -1;
    for (int at = 0; at < command.size(); ++at) {
        QRectF place;
        QMetaObject::invokeMethod(header, "positionToRectangle", Q_RETURN_ARG(QRectF, place), Q_ARG(int, at));
        // A larger y means that the character at this index starts a new line, so the one before
        // it must be a space or a slash. If "first" starts a line, the index is 15 and command[14]
        // is the space after "echo". Index 0 is left out because it has no character before it.
        if (at > 0 && place.y() > lineTop)
            QVERIFY2(command[at - 1] == u' ' || command[at - 1] == u'/', qPrintable(command.left(at) + " | " + command.mid(at)));
        lineTop = place.y();
    }
}

// A command streaming far more than the block keeps: the area shows the top of the tail, exactly,
// with views made only for what is in sight, a selection in sight copies, and once the command
// has ended one view holds the whole tail.
void MessageViewsTest::terminalBlockStreamsLongOutput()
{
    auto view = create("ToolSessionView { width: 700; command: \"find /\" }");
    QVERIFY(view);
    QQuickWindow window;
    QVERIFY(showInWindow(view.get(), window));
    auto *terminal = view->findChild<TerminalBlockModel *>();
    QVERIFY(terminal);

    QStringList chunks;
    QString output;
    // The run of x grows from 0 to 39 characters and starts over, so line lengths vary and the
    // cuts below fall at changing places within lines.
    for (int line = 0; line < 20000; ++line)
        output += QStringLiteral("/Users/me/Library/Caches/item-%1/%2.dat: OK\n").arg(line).arg(QString(line % 40, u'x'));
    // The list keeps growing and is handed over whole each time, so the model has to find what is
    // new in it. Checking at every 40th chunk means a look after each 120,000 characters.
    for (qsizetype at = 0; at < output.size(); at += 3000) {
        chunks.append(output.mid(at, 3000));  // cut anywhere, lines included
        view->setProperty("chunks", chunks);
        if (chunks.size() % 40 == 0) {
            const QString tail = terminal->shownOutput();
            QTRY_VERIFY(!outputViewsInSight(view.get()).isEmpty());
            const QString seen = outputInSight(view.get());
            QVERIFY2(tail.startsWith(seen), qPrintable(seen.left(200)));  // the top of the tail
            QVERIFY(seen.size() < tail.size() / 4);                         // and only what is in sight
        }
    }
    // The model still has all the output, although the block shows only its tail; the omitted
    // lines are missing from the display, not from fullOutput().
    QCOMPARE(terminal->fullOutput(), output);
    QVERIFY(terminal->omittedLines() > 0);
    // The note has to start with the count, written with the system's digit grouping and followed
    // by a space.
    QCOMPARE(terminal->omittedNote().section(u' ', 0, 0), QLocale::system().toString(terminal->omittedLines()));
    // A lambda called on the spot, giving null when no text item carries the note. QQuickText is
    // the class of plain labels; the output views are QQuickTextEdit, so they cannot match here.
    auto *note = [&]() -> QQuickItem * {
        for (QQuickItem *item : view->findChildren<QQuickItem *>()) {
            if (item->inherits("QQuickText") && item->property("text").toString() == terminal->omittedNote())
                return item;
        }
        return nullptr;
    }();
    QVERIFY(note && note->isVisible());

    // Select the first visible line and copy it.
    QTRY_VERIFY(!outputViewsInSight(view.get()).isEmpty());
    QQuickItem *first = outputViewsInSight(view.get()).first();
    // One view can hold many lines, so only the part before its first line break is selected.
    const QString firstLine = first->property("text").toString().section(u'\n', 0, 0);
    QMetaObject::invokeMethod(first, "select", Q_ARG(int, 0), Q_ARG(int, int(firstLine.size())));
    QCOMPARE(first->property("selectedText").toString(), firstLine);
    QMetaObject::invokeMethod(first, "copy");
    // Polled because the clipboard belongs to the platform and may take the new text a little
    // later.
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), firstLine);

    view->setProperty("isComplete", true);
    QTRY_COMPARE(outputViewsInSight(view.get()).size(), 1);
    QCOMPARE(outputViewsInSight(view.get()).first()->property("text").toString(), terminal->shownOutput());
}

// After a long output the block is still: once its own fade-in has ended, the window draws
// no more frames (nothing in the output area keeps moving unseen).
void MessageViewsTest::terminalBlockRestsAfterLongOutput()
{
    auto view = create("ToolSessionView { width: 700; command: \"find /\" }");
    QVERIFY(view);
    QQuickWindow window;
    QVERIFY(showInWindow(view.get(), window));
    int frames = 0;
    // With `this` as context the lambda runs in the test object's thread, even when a render
    // thread emits the signal, so a plain int is enough for the count.
    connect(&window, &QQuickWindow::frameSwapped, this, [&frames] { ++frames; });

    QStringList chunks;
    QString output;
    for (int line = 0; line < 20000; ++line)
        output += QStringLiteral("-rw-r--r--  1 alice staff  %1 Dec 17 20:16 file_%2.dat\n").arg(line * 37 % 100000).arg(line);
    for (qsizetype at = 0; at < output.size(); at += 8192) {
        chunks.append(output.mid(at, 8192));
        view->setProperty("chunks", chunks);
        if (chunks.size() % 16 == 0) {  // drawn now and then as it streams
            // Waits for at least one frame beyond the current count, so the states in between are
            // really drawn and any animation they start has begun before the output ends.
            const int drawn = frames;
            QTRY_VERIFY(frames > drawn);
        }
    }
    view->setProperty("isComplete", true);
    QTRY_COMPARE(outputViewsInSight(view.get()).size(), 1);

    // At rest: several polls in a row with no frame drawn between them (a move still under way
    // draws one every few milliseconds).
    int quietPolls = 0;
    // No frame count equals -1, so the first poll cannot count as quiet.
    int seen = -1;
    const auto quiet = [&] {
        // A poll is quiet when no frame came since the one before; a single new frame sets the
        // count back to 0. Six quiet polls therefore need at least seven calls.
        quietPolls = frames == seen ? quietPolls + 1 : 0;
        seen = frames;
        // The comparison is >= because the macro may evaluate quiet() again after it has
        // succeeded, and that extra call raises the count to 7.
        return quietPolls >= 6;
    };
    QTRY_VERIFY_WITH_TIMEOUT(quiet(), 5000);
}

void MessageViewsTest::answerFollowsStreamingText()
{
    auto view = create("MessageView { width: 700; message: ({ role: \"assistant\", content: \"Scanning\" }) }");
    QVERIFY(view);
    // Repeater rows are not object children: walk the visual tree.
    std::function<void(QQuickItem *, QStringList &)> collect = [&](QQuickItem *item, QStringList &texts) {
        if (QByteArray(item->metaObject()->className()).startsWith("RichTextBlock"))
            texts.append(item->property("html").toString());
        for (QQuickItem *child : item->childItems())
            collect(child, texts);
    };
    // Walks the tree anew on each call, since a change of the message may replace the rows and
    // leave earlier item pointers dangling.
    auto shownTexts = [&] {
        QStringList texts;
        collect(view.get(), texts);
        return texts;
    };
    QCOMPARE(shownTexts(), QStringList{"Scanning"});
    QVariantMap message{{"role", "assistant"}, {"content", "Scanning done.\n\n- one"}};
    // The message is replaced as a whole, which is what tells the bindings that it changed. The
    // comparison after it does not wait, so the blocks must be rebuilt during this call.
    view->setProperty("message", message);
    QCOMPARE(shownTexts(), (QStringList{"Scanning done.", "one"}));
}

void MessageViewsTest::copyButtonCopiesOnceAndConfirms()
{
    auto button = create("CopyButton { property int copies: 0; onCopyRequested: copies++ }");
    QVERIFY(button);
    QVERIFY(!button->property("isCopied").toBool());
    QMetaObject::invokeMethod(button.get(), "clicked");
    QVERIFY(button->property("isCopied").toBool());
    // One click passes the request on exactly once.
    QCOMPARE(button->property("copies").toInt(), 1);

    // A button whose copy does nothing (or is missing) still confirms.
    auto idle = create("CopyButton {}");
    QVERIFY(idle);
    QMetaObject::invokeMethod(idle.get(), "clicked");
    QVERIFY(idle->property("isCopied").toBool());
}

void MessageViewsTest::codeBlockCopiesItsRawCode()
{
    // Puts other text there first, so that a result left over from an earlier copy cannot make the
    // test pass.
    QGuiApplication::clipboard()->setText("something else");
    auto view = create("MessageView { width: 700; message: ({ role: \"assistant\", content: \"```python\\nprint('<b>hi</b>')\\n```\" }) }");
    QVERIFY(view);
    // Searches the visual tree depth first and stops at the first match, because the code block's
    // row comes from a Repeater and is not found among the object children.
    std::function<QQuickItem *(QQuickItem *)> findButton = [&](QQuickItem *item) -> QQuickItem * {
        if (QByteArray(item->metaObject()->className()).startsWith("CopyButton"))
            return item;
        for (QQuickItem *child : item->childItems()) {
            if (QQuickItem *found = findButton(child))
                return found;
        }
        return nullptr;
    };
    QQuickItem *button = findButton(view.get());
    QVERIFY(button);
    QMetaObject::invokeMethod(button, "clicked");
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data);
    // The tags come back as typed, not escaped for display, and the line break before the closing
    // fence is not part of the code.
    QCOMPARE(data->text(), QStringLiteral("print('<b>hi</b>')"));
    QVERIFY(!data->hasHtml());
    QVERIFY(button->property("isCopied").toBool());
}

void MessageViewsTest::codeBlockKeepsSpaceBelowIt()
{
    auto view = create("MarkdownView { width: 600; markdown: \"intro\\n\\n```\\nls\\n```\\n\\nafter\\n\\n- one\\n  ```\\n  pwd\\n  ```\\n- two\\n\\n```\\nx\\n```\\n## Heading\" }");
    QVERIFY(view);
    QList<double> spaces;
    std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
        for (QQuickItem *child : item->childItems()) {
            // A block that is found is not searched further, so each gives one entry, in the order
            // of the visual children. The document yields eight, list items and the code inside
            // them included.
            if (QByteArray(child->metaObject()->className()).startsWith("MarkdownBlockView"))
                spaces.append(child->property("spaceAbove").toDouble());
            else
                collect(child);
        }
    };
    collect(view.get());
    // intro, code, "after" (below code), "one", code in the item, "two" (next item, below code),
    // code, heading (its own larger margin wins).
    QCOMPARE(spaces, (QList<double>{0, 12, 16, 12, 12, 16, 12, 24}));
}

// A turn belongs to the inner area only if that can still move along the same axis in that
// direction; otherwise it goes on to the timeline. The long output shows both sides: from its top
// it takes the turn, at its end it lets it through.
void MessageViewsTest::wheelGoesOnToTheTimeline_data()
{
    QTest::addColumn<QString>("over");
    QTest::addColumn<QPoint>("turn");
    QTest::addColumn<bool>("innerAtEnd");
    QTest::addColumn<bool>("innerMoves");
    QTest::addColumn<bool>("timelineMoves");
    const QPoint down(0, -120);
    const QPoint sideways(-120, 0);
    QTest::newRow("down over a code block") << "code" << down << false << false << true;
    QTest::newRow("sideways over wide code") << "code" << sideways << false << true << false;
    QTest::newRow("down over output that fits") << "shortOutput" << down << false << false << true;
    QTest::newRow("down over output that scrolls") << "longOutput" << down << false << true << false;
    QTest::newRow("down over output at its end") << "longOutput" << down << true << false << true;
    QTest::newRow("down over a wide table") << "table" << down << false << false << true;
}

void MessageViewsTest::wheelGoesOnToTheTimeline()
{
    QFETCH(QString, over);
    QFETCH(QPoint, turn);
    QFETCH(bool, innerAtEnd);
    QFETCH(bool, innerMoves);
    QFETCH(bool, timelineMoves);

    // Compiled here rather than through create() because the test also needs the scrolling parent
    // around the blocks, and the component for its error text.
    QQmlComponent component(&m_engine);
    component.setData(
        "import Tovik.Kit\nimport Tovik.Chat\nimport QtQuick\n"
        "Flickable {\n"
        "  width: 700; height: 700; contentHeight: 3000\n"
        "  property var blocks: ({ code: code, shortOutput: shortOutput, longOutput: longOutput, table: table })\n"
        "  Column {\n"
        "    width: 700\n"
        "    ChatCodeBlock { id: code; width: 300; code: \"x\"; shownCode: \"x\".repeat(200) }\n"
        "    ToolSessionView { id: shortOutput; width: 700; command: \"ls\"; chunks: [\"a\\nb\\n\"]; isComplete: true }\n"
        "    ToolSessionView { id: longOutput; width: 700; command: \"ls\"; chunks: [\"line\\n\".repeat(400)]; isComplete: true }\n"
        "    MarkdownTable { id: table; width: 300; cells: [{text: \"a\"}, {text: \"b\"}, {text: \"x\".repeat(300)}, {text: \"y\".repeat(300)}]; alignments: [1, 1]; columnWidths: [346, 346] }\n"
        "  }\n"
        "}\n",
        QUrl("qrc:/wheel.qml"));
    // Declared before the object, so that on leaving the test the items are destroyed first and
    // the window after them.
    QQuickWindow window;
    std::unique_ptr<QObject> object(component.create());
    auto *timeline = qobject_cast<QQuickItem *>(object.get());
    QVERIFY2(timeline, qPrintable(component.errorString()));
    timeline->setParentItem(window.contentItem());
    window.resize(700, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // QML ids cannot be looked up from C++, so the root offers its blocks by name in a map. An
    // unknown name gives null and fails the next check.
    auto *block = timeline->property("blocks").toMap().value(over).value<QQuickItem *>();
    QVERIFY(block);
    // The block may itself be the scrolling area or hold one deeper inside; if several are found,
    // the last one is used.
    QQuickItem *inner = block->inherits("QQuickFlickable") ? block : nullptr;
    for (QQuickItem *item : block->findChildren<QQuickItem *>()) {
        if (item->inherits("QQuickFlickable"))
            inner = item;
    }
    QVERIFY(inner);
    const char *innerAxis = turn.x() != 0 ? "contentX" : "contentY";
    // Scrolls to the largest offset, the content height less the visible height, so nothing is
    // left below. It has to come before the starting offset is read, or this move would be taken
    // for the wheel's.
    if (innerAtEnd)
        inner->setProperty("contentY", inner->property("contentHeight").toDouble() - inner->height());
    const double innerBefore = inner->property(innerAxis).toDouble();

    const QPointF inside = inner->mapToScene(QPointF(inner->width() / 2, inner->height() - 20));
    // The pixel delta is empty and the turn is given as an angle, as a plain mouse wheel reports
    // it; 120 units are one notch.
    QWheelEvent wheel(inside, window.mapToGlobal(inside), QPoint(), turn, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QGuiApplication::sendEvent(&window, &wheel);
    // sendEvent() returns only after delivery and the inner area moves at once, so there is
    // nothing to wait for here. The timeline moves over several frames and is polled instead.
    QCOMPARE(inner->property(innerAxis).toDouble() != innerBefore, innerMoves);
    if (timelineMoves) {
        QTRY_VERIFY_WITH_TIMEOUT(timeline->property("contentY").toDouble() > 0, 30'000);
    } else {
        // Had the timeline taken the turn, it would be flicking from it now.
        QVERIFY(!timeline->property("moving").toBool() && !timeline->property("flicking").toBool());
        QCOMPARE(timeline->property("contentY").toDouble(), 0.0);
    }
}

void MessageViewsTest::rowWidths_data()
{
    QTest::addColumn<double>("rowWidth");
    QTest::addColumn<double>("textWidth");
    QTest::addColumn<double>("bubble");
    QTest::addColumn<double>("answer");
    QTest::addColumn<double>("pill");
    // 600 wide (the window): a short bubble is as wide as its text and padding; a long one
    // stops at 600 - 24 - 24 - 80 = 472; the answer likewise; the pill leaves room for its buttons.
    QTest::newRow("short text") << 600.0 << 40.2 << 74.0 << 472.0 << 72.2;
    // The pill follows text + 32 while it fits (40.2 + 32 = 72.2 in the row above) and stops at
    // the row width less 72, here 600 - 72 = 528.
    QTest::newRow("long text") << 600.0 << 2000.0 << 472.0 << 472.0 << 528.0;
    // The margins would leave 1200 - 128 = 1072, so the fixed limits decide: 480 for the bubble
    // and 600 for the answer. The pill has no such limit and grows to 1200 - 72 = 1128.
    QTest::newRow("wide window") << 1200.0 << 2000.0 << 480.0 << 600.0 << 1128.0;
    // 100 - 128 is negative and is held at 0, so no negative width reaches the layout. The pill
    // keeps 32 even though 100 - 72 leaves only 28.
    QTest::newRow("too narrow") << 100.0 << 50.0 << 0.0 << 0.0 << 32.0;
}

void MessageViewsTest::rowWidths()
{
    QFETCH(double, rowWidth);
    QFETCH(double, textWidth);
    QFETCH(double, bubble);
    QFETCH(double, answer);
    QFETCH(double, pill);
    // QCOMPARE allows doubles a small relative difference, so sums such as 40.2 + 32 need not
    // match to the last bit.
    QCOMPARE(MessageRowRules::bubbleWidth(rowWidth, textWidth), bubble);
    QCOMPARE(MessageRowRules::answerWidth(rowWidth), answer);
    QCOMPARE(MessageRowRules::errorPillWidth(rowWidth, textWidth), pill);
}

// Creates the application object, which windows and the clipboard need, and then runs the slots.
// The moc output is included below because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(MessageViewsTest)
#include "tst_message_views.moc"
