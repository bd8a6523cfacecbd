// Long answers in the real chat (the chat screen's QML in an offscreen window): many mixed
// sections, tall code, many paragraphs and a long table. The event loop keeps turning and the
// window keeps drawing while each is shown, no binding loop is reported, the chat comes to rest at
// the answer's end with its closing line in view, and at every place the user scrolls to, the
// frame that shows it shows the answer's blocks with their text, table cells included.
#include <QtTest>

#include "ChatScreen.h"
#include "ConversationViewWindow.h"
#include "ChatStateViewModel.h"
#include "Diagnostics.h"
#include "RecordClock.h"
#include "TimelineProbe.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QWheelEvent>
#include <QtQml/qqmlextensionplugin.h>

#include "QuickTree.h"

#include <atomic>
#include <memory>
#include <thread>

Q_IMPORT_QML_PLUGIN(Tovik_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tovik_ChatPlugin)

namespace {

const QString closingLine = QStringLiteral("That is the end of the answer.");

QString fence(const QString &code)
{
    return QStringLiteral("```python\n%1```\n\n").arg(code);
}

QString mixedSections(int sections)
{
    QString answer;
    for (int section = 0; section < sections; ++section) {
        answer += QStringLiteral("## Section %1\n\nChecked **%1 folders** with `find`; nothing unusual.\n\n"
                                 "| Name | Size | State |\n|---|---:|---|\n| report-%1.txt | %1 | ok |\n| cache | 12 | ok |\n\n")
                      .arg(section);
        answer += fence(QStringLiteral("def check_%1(path):\n    return path.stat().st_size > %1\n").arg(section));
        answer += QStringLiteral("- first finding\n- second finding\n  - its detail\n\n1. step one\n2. step two\n\n");
    }
    return answer + closingLine;
}

QString pythonBlocks(int blocks, int lines)
{
    QString answer = QStringLiteral("Here is the script:\n\n");
    for (int block = 0; block < blocks; ++block) {
        QString code;
        for (int line = 0; line < lines; ++line)
            code += QStringLiteral("    total += scan(path_%1, depth=%2)  # step\n").arg(block).arg(line);
        answer += fence(code);
    }
    return answer + closingLine;
}

QString paragraphs(int count)
{
    QString answer;
    for (int paragraph = 0; paragraph < count; ++paragraph)
        answer += QStringLiteral("Paragraph %1 of a long answer with some words in it.\n\n").arg(paragraph);
    return answer + closingLine;
}

QString table(int rows, int columns)
{
    QString header = "|", rule = "|";
    for (int column = 0; column < columns; ++column) {
        header += QStringLiteral(" Column %1 |").arg(column);
        rule += "---|";
    }
    QString answer = QStringLiteral("The listing:\n\n") + header + "\n" + rule + "\n";
    for (int row = 0; row < rows; ++row) {
        answer += "|";
        for (int column = 0; column < columns; ++column)
            answer += QStringLiteral(" r%1c%2 |").arg(row).arg(column);
        answer += "\n";
    }
    return answer + "\n" + closingLine;
}

// Messages the test run printed that tell of a loop.
QStringList &loopWarnings()
{
    static QStringList warnings;
    return warnings;
}

QtMessageHandler previousHandler = nullptr;

void recordLoops(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("Binding loop")) || message.contains(QLatin1String("polish() loop")))
        loopWarnings().append(message);
    previousHandler(type, context, message);
}

// Ends the test run when the main thread stops turning its event loop for long (a frozen window
// would otherwise only meet the test's time-out, without saying what froze).
class EventLoopWatch {
public:
    EventLoopWatch()
    {
        QObject::connect(&m_beat, &QTimer::timeout, [this] { ++m_beats; m_lastBeat = now(); });
        m_beat.start(10);
        m_lastBeat = now();
        m_watcher = std::thread([this] {
            while (!m_done) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                if (now() - m_lastBeat > frozenMs)
                    qFatal("The event loop has not turned for %lld ms", qint64(now() - m_lastBeat));
            }
        });
    }
    ~EventLoopWatch()
    {
        m_done = true;
        m_watcher.join();
    }
    int beats() const { return m_beats; }

private:
    static constexpr qint64 frozenMs = 20'000;
    static qint64 now() { return QDateTime::currentMSecsSinceEpoch(); }

    QTimer m_beat;
    int m_beats = 0;
    std::atomic<qint64> m_lastBeat;
    std::atomic<bool> m_done = false;
    std::thread m_watcher;
};

QRectF sceneRect(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

bool isShown(const QQuickItem *item)
{
    for (const QQuickItem *at = item; at; at = at->parentItem()) {
        if (!at->isVisible() || at->opacity() <= 0)
            return false;
    }
    return true;
}

QString textOf(QQuickItem *textEdit)
{
    QString text;
    QMetaObject::invokeMethod(textEdit, "getText", Q_RETURN_ARG(QString, text), Q_ARG(int, 0),
                              Q_ARG(int, textEdit->property("length").toInt()));
    return text;
}

} // namespace

class LongAnswersTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ChatStateViewModel> m_chatState;
    std::unique_ptr<QQuickView> m_view;

    ConversationViewModel *store() { return m_chatState->conversationStore(); }
    QQuickItem *timeline() { return QuickTree::itemsNamed(m_view->rootObject(), QStringLiteral("timeline"), true).value(0); }

    ChatMessage append(const QString &role, const QString &content)
    {
        const ChatMessage added{RecordClock::newUuidString(), role, content, store()->conversation().id, QString(),
                                QStringLiteral("gpt-4o-mini"), RecordClock::nowSeconds(), 0};
        store()->upsertMessage(added);
        return added;
    }

    QRectF viewport()
    {
        QQuickItem *list = timeline();
        return sceneRect(list);
    }

    // The answer's blocks (their delegates carry their row) that lie in the viewport.
    QList<QQuickItem *> blocksInView(QQuickItem *answer)
    {
        QList<QQuickItem *> blocks;
        for (QQuickItem *item : QuickTree::allItems(answer)) {
            if (item->property("blockRow").isValid() && isShown(item) && sceneRect(item).intersects(viewport()))
                blocks << item;
        }
        return blocks;
    }

    // What the user would miss in this frame: bands of the viewport inside the answer where no
    // block lies, and shown table cells without their text.
    QStringList missingInView(QQuickItem *answer)
    {
        QStringList missing;
        const QRectF view = viewport();
        const QList<QQuickItem *> blocks = blocksInView(answer);
        if (blocks.isEmpty())
            return {QStringLiteral("no block in view %1, answer row at %2-%3").arg(TimelineProbe::describe(timeline())).arg(sceneRect(answer).top() - view.top()).arg(sceneRect(answer).bottom() - view.top())};
        // The blocks lie one under another in the answer's column.
        const QRectF answerRect = sceneRect(blocks.first()->parentItem());
        for (qreal y = qMax(view.top(), answerRect.top()) + 1; y < qMin(view.bottom(), answerRect.bottom()) - 1; y += 20) {
            const bool covered = std::any_of(blocks.begin(), blocks.end(), [&](QQuickItem *block) {
                const QRectF rect = sceneRect(block);
                return rect.top() <= y && rect.bottom() >= y;
            });
            if (!covered) {
                QString near;
                for (QQuickItem *item : QuickTree::allItems(answer)) {
                    if (item->property("blockRow").isValid())
                        near += QStringLiteral(" [%1: %2-%3 %4]").arg(item->property("blockRow").toInt()).arg(sceneRect(item).top() - view.top()).arg(sceneRect(item).bottom() - view.top()).arg(isShown(item));
                }
                missing << QStringLiteral("no block at y %1 of answer %2-%3, view %4; %5").arg(y - view.top()).arg(answerRect.top() - view.top()).arg(answerRect.bottom() - view.top()).arg(view.height()).arg(near);
            }
        }
        for (QQuickItem *block : blocks) {
            for (QQuickItem *cell : QuickTree::allItems(block)) {
                if (!cell->inherits("QQuickRectangle") || !cell->property("columnWidth").isValid())
                    continue;
                if (!isShown(cell) || !sceneRect(cell).intersects(view))
                    continue;
                const QList<QQuickItem *> parts = QuickTree::allItems(cell);
                const bool hasText = std::any_of(parts.begin(), parts.end(), [](QQuickItem *part) {
                    return part->inherits("QQuickTextEdit") && !part->property("text").toString().isEmpty();
                });
                if (!hasText)
                    missing << QStringLiteral("an empty cell at y %1").arg(sceneRect(cell).top() - view.top());
            }
        }
        return missing;
    }

    bool closingLineInView(QQuickItem *answer)
    {
        for (QQuickItem *item : QuickTree::allItems(answer)) {
            if (item->inherits("QQuickTextEdit") && isShown(item) && textOf(item).contains(closingLine)
                && viewport().contains(sceneRect(item)))
                return true;
        }
        return false;
    }

    // Moves the list by `distance` at once and checks the frame that shows it.
    void jumpAndWatchFrame(double distance, const QString &rowName)
    {
        QQuickItem *list = timeline();
        QSignalSpy frames(m_view.get(), &QQuickWindow::frameSwapped);
        list->setProperty("contentY", TimelineProbe::contentY(list) + distance);
        m_view->update();
        QVERIFY(frames.wait(30'000));
        checkFrame(rowName);
    }

    void checkFrame(const QString &rowName)
    {
        QQuickItem *list = timeline();
        QQuickItem *row = QuickTree::itemsNamed(list, rowName).value(0);
        if (!row || !sceneRect(row).intersects(viewport()))
            return;  // the request above the answer
        const QStringList missing = missingInView(row);
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("at %1: %2").arg(TimelineProbe::contentY(list)).arg(missing.join(", "))));
    }

    // Turns the wheel over the list's left margin (where no table or code block takes it) and
    // checks each frame until the list comes to rest.
    void wheelAndWatchFrames(QPoint turn, const QString &rowName)
    {
        QQuickItem *list = timeline();
        const QPointF at = list->mapToScene(QPointF(8, list->height() / 2));
        QWheelEvent event(at, m_view->mapToGlobal(at), QPoint(), turn, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        TimelineProbe::stampWheel(event);
        QGuiApplication::sendEvent(m_view.get(), &event);
        do {
            QSignalSpy frames(m_view.get(), &QQuickWindow::frameSwapped);
            m_view->update();
            QVERIFY(frames.wait(30'000));
            checkFrame(rowName);
            if (QTest::currentTestFailed())
                return;
        } while (list->property("moving").toBool());
    }

private slots:
    void initTestCase()
    {
        Diagnostics::setEnabled(false);
        qputenv("TOVIK_RESOURCES_DIR", TOVIK_BUNDLE_RESOURCES_PATH);
        previousHandler = qInstallMessageHandler(recordLoops);
    }

    void init()
    {
        loopWarnings().clear();
        m_chatState = std::make_unique<ChatStateViewModel>();
        m_view = std::make_unique<QQuickView>();
        QString error;
        QVERIFY2(ConversationViewWindow::open(*m_view, *m_chatState, error), qPrintable(error));
    }

    void cleanup()
    {
        m_view.reset();
        m_chatState.reset();
    }

    void longAnswerShowsWholeAndKeepsTheWindowDrawing_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("deltas");  // handed over whole (1), or streamed in this many pieces
        QTest::newRow("60 mixed sections") << mixedSections(60) << 1;
        QTest::newRow("120 mixed sections") << mixedSections(120) << 1;
        QTest::newRow("120 mixed sections, streamed") << mixedSections(120) << 40;
        QTest::newRow("one python block of 2000 lines") << pythonBlocks(1, 2'000) << 1;
        QTest::newRow("four python blocks of 500 lines") << pythonBlocks(4, 500) << 1;
        QTest::newRow("two python blocks of 2000 lines") << pythonBlocks(2, 2'000) << 1;
        QTest::newRow("two python blocks of 2000 lines, streamed") << pythonBlocks(2, 2'000) << 40;
        QTest::newRow("one python block of 4000 lines") << pythonBlocks(1, 4'000) << 1;
        QTest::newRow("150 paragraphs") << paragraphs(150) << 1;
        QTest::newRow("table of 200 rows and 14 columns") << table(200, 14) << 1;
    }

    void longAnswerShowsWholeAndKeepsTheWindowDrawing()
    {
        QFETCH(QString, answer);
        QFETCH(int, deltas);
        EventLoopWatch watch;
        QSignalSpy frames(m_view.get(), &QQuickWindow::frameSwapped);
        append(QStringLiteral("user"), QStringLiteral("show me everything"));
        QTRY_VERIFY(timeline());
        // A streamed answer grows by a piece a frame, as the live answer does.
        ChatMessage shown = append(QStringLiteral("assistant"), answer.left(answer.size() / deltas));
        for (int delta = 2; delta <= deltas; ++delta) {
            QSignalSpy nextFrame(m_view.get(), &QQuickWindow::frameSwapped);
            m_view->update();
            QVERIFY(nextFrame.wait(30'000));
            shown.content = delta == deltas ? answer : answer.left(answer.size() * delta / deltas);
            store()->upsertMessage(shown);
        }
        QQuickItem *list = timeline();
        const QString rowName = QStringLiteral("row:") + shown.id;
        const auto row = [&] { return QuickTree::itemsNamed(list, rowName).value(0); };
        QTRY_VERIFY(row());

        // The chat comes to rest at the answer's end, its closing line in view, while the loop
        // turns and the window draws.
        const int beatsBefore = watch.beats();
        const qsizetype framesBefore = frames.count();
        QTRY_VERIFY2_WITH_TIMEOUT(TimelineProbe::restsAtEnd(list) && row() && closingLineInView(row()),
                                  qPrintable(TimelineProbe::describe(list)), 60'000);
        QTRY_VERIFY(watch.beats() > beatsBefore + 2 && frames.count() > framesBefore + 2);
        QVERIFY2(loopWarnings().isEmpty(), qPrintable(loopWarnings().join('\n')));

        // A fast turn of the wheel up, then jumps of more than a screen up through the answer and
        // down again (as a drag of the scroll bar makes): every frame on the way shows the blocks
        // in view with their text. Turns of the wheel down bring its end in view again.
        wheelAndWatchFrames(QPoint(0, 600), rowName);
        if (QTest::currentTestFailed())
            return;
        const double jump = list->height() + 50;
        int jumps = 0;
        for (; jumps < 20 && sceneRect(row()).top() < viewport().top() && !QTest::currentTestFailed(); ++jumps)
            jumpAndWatchFrame(-jump, rowName);
        for (; jumps > 0 && !QTest::currentTestFailed(); --jumps)
            jumpAndWatchFrame(jump, rowName);
        for (int turn = 0; turn < 20 && !list->property("atYEnd").toBool() && !QTest::currentTestFailed(); ++turn)
            wheelAndWatchFrames(QPoint(0, -600), rowName);
        QVERIFY2(row() && closingLineInView(row()), qPrintable(TimelineProbe::describe(list)));
        QVERIFY2(loopWarnings().isEmpty(), qPrintable(loopWarnings().join('\n')));
    }
};

QTEST_MAIN(LongAnswersTest)
#include "tst_long_answers.moc"
