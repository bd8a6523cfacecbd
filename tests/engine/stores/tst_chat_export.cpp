/*
 * Checks chat export through its visible results: Markdown bytes, the share card and snapshot, the
 * save panels, and files on disk. Two doubles are installed as the shared save panel and snapshot
 * renderer for the whole run; tests drive ChatExportActions, in most cases with a fresh
 * ConversationViewModel, and read the outcome from the store's toasts, the doubles' records and
 * the written files. init() empties the doubles before each test, but the temporary folder is
 * shared and keeps its files, so a new test needs a file name of its own.
 */
#include <QtTest>

#include "ChatExportActions.h"
#include "ChatMessageFixture.h"
#include "ConversationViewModel.h"
#include "Diagnostics.h"
#include "MarkdownExport.h"

#include <csignal>
#include <sys/resource.h>

namespace {

// Answers every panel with the next scripted path (nothing: cancelled) and keeps the requests.
class ScriptedSavePanel final : public SavePanel {
public:
    std::optional<QString> run(const SavePanelRequest &request) override
    {
        requests.append(request);
        // The answer is not used up: later panels get the same path until a test assigns another
        // one or init() resets it.
        return answer;
    }
    std::optional<QString> answer;
    QList<SavePanelRequest> requests;
};

class RecordingRenderer final : public ShareSnapshotRenderer {
public:
    void render(const ShareCard &card, std::function<void(const QImage &)> done) override
    {
        cards.append(card);
        // The width is the card's, cut to a whole number, so a test can tell from the stored image
        // which card width was rendered; the height of 40 is fixed and says nothing about the
        // card.
        QImage image(int(card.width), 40, QImage::Format_ARGB32);
        image.fill(Qt::darkGray);
        // Calling done before returning lets a test check the store right after asking for a
        // snapshot, without running the event loop.
        done(image);
    }
    QList<ShareCard> cards;
};

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // The marker text keeps a file that can't be opened apart from one that exists but is empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class ChatExportTest : public QObject {
    Q_OBJECT

    ScriptedSavePanel m_panel;
    RecordingRenderer m_renderer;
    QTemporaryDir m_folder;

private slots:
    void initTestCase()
    {
        // The shared pointers refer to members of this object, so cleanupTestCase() has to take
        // them out again before the object is destroyed.
        SavePanel::setShared(&m_panel);
        ShareSnapshotRenderer::setShared(&m_renderer);
    }
    void cleanupTestCase()
    {
        SavePanel::setShared(nullptr);
        ShareSnapshotRenderer::setShared(nullptr);
    }
    void init()
    {
        // No answer means a cancelled panel, so a test that sets no path gets cancellations
        // whatever ran before it.
        m_panel.answer.reset();
        m_panel.requests.clear();
        m_renderer.cards.clear();
    }

    void markdownBytes_data()
    {
        QTest::addColumn<QList<ChatMessage>>("messages");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty chat") << QList<ChatMessage>{} << QByteArray();
        // A blank line stands between entries and nothing follows the last one, so two messages
        // give one separator.
        QTest::newRow("question and answer")
            << QList<ChatMessage>{chatMessage("1", "user", "Hi"), chatMessage("2", "assistant", "Hello")}
            << QByteArray("**[user]:** Hi\n\n**[assistant]:** Hello");
        // The marker is written like any other message; its empty text leaves the role and a
        // trailing space before the next separator.
        QTest::newRow("marker keeps its entry")
            << QList<ChatMessage>{chatMessage("1", "user", "Hi"), chatMessage("m", "new_session", ""), chatMessage("2", "assistant", "Yo")}
            << QByteArray("**[user]:** Hi\n\n**[new_session]:** \n\n**[assistant]:** Yo");
        QTest::newRow("empty content ends with the blank") << QList<ChatMessage>{chatMessage("1", "system", "")}
                                                           << QByteArray("**[system]:** ");
        // The last character is spelled as its UTF-8 bytes on both sides, so the row fails if the
        // export uses another encoding.
        QTest::newRow("Markdown and line breaks unchanged, UTF-8")
            << QList<ChatMessage>{chatMessage("1", "assistant", QString::fromUtf8("# Scan\n\n* `rm -rf` \xE2\x9C\x93"))}
            << QByteArray("**[assistant]:** # Scan\n\n* `rm -rf` \xE2\x9C\x93");
    }

    void markdownBytes()
    {
        QFETCH(QList<ChatMessage>, messages);
        QFETCH(QByteArray, bytes);
        QCOMPARE(MarkdownExport::markdownExportData(messages), bytes);
    }

    void shareCard()
    {
        Conversation conversation = Conversation::withDefaults("c", "Audit", "");
        const QList<ChatMessage> chat{chatMessage("q", "user", "Scan?"), chatMessage("a", "assistant", "Done.", "q")};
        // The requested 800 is expected to come back as 560, while the 400 asked for below is
        // kept.
        ShareCard card = ChatExportActions::shareCardFor(conversation, chat, chat[1], 800);
        QCOMPARE(card.width, 560.0);
        // The conversation was made with an empty prompt, so the card shows this stock line; once
        // a prompt is set further down, that text takes its place.
        QCOMPARE(card.prompt, QString("Your ultimate AI assistant"));
        QCOMPARE(card.messages, chat);
        // The answer above names q as its last argument and its card holds both messages; nope
        // matches no message here, so this card holds the shared message alone.
        card = ChatExportActions::shareCardFor(conversation, chat, chatMessage("x", "assistant", "Alone", "nope"), 400);
        QCOMPARE(card.width, 400.0);
        QCOMPARE(card.messages.size(), 1);
        conversation.prompt = "Be brief";
        QCOMPARE(ChatExportActions::shareCardFor(conversation, chat, chat[0], 500).prompt, QString("Be brief"));
        QCOMPARE(ChatExportActions::shareCardFor(defaultMainConversation(), chat, chat[0], 500).title, QString());
    }

    void snapshotGoesIntoTheStore()
    {
        ConversationViewModel store;
        store.upsertMessage(chatMessage("q", "user", "Scan?"));
        store.upsertMessage(chatMessage("a", "assistant", "Done.", "q"));
        ChatExportActions actions;
        actions.setStore(&store);
        QSignalSpy snapshot(&store, &ConversationViewModel::shareSnapshotChanged);
        // The 640 asked for becomes a card width of 560, the double draws an image that wide, and
        // the store must end up holding that image.
        actions.makeShareSnapshot(QVariant::fromValue(store.messages()[1]), 640);
        QCOMPARE(snapshot.count(), 1);
        QCOMPARE(m_renderer.cards.size(), 1);
        QCOMPARE(m_renderer.cards[0].messages.size(), 2);
        QCOMPARE(store.shareSnapshot().value<QImage>().width(), 560);
    }

    void savePanels()
    {
        ChatExportActions actions;
        // Both panels count as cancelled, but their requests are still recorded; the call order
        // decides the indexes below, 0 for the image and 1 for the messages.
        QCOMPARE(actions.imageSaveURL(), std::nullopt);
        QCOMPARE(actions.markdownSaveURL(), std::nullopt);
        QCOMPARE(m_panel.requests.size(), 2);
        QCOMPARE(m_panel.requests[0].contentType, SavePanelRequest::ContentType::Png);
        QCOMPARE(m_panel.requests[0].title, QString("Save your image"));
        QCOMPARE(m_panel.requests[0].proposedFileName, QString());
        QCOMPARE(m_panel.requests[1].contentType, SavePanelRequest::ContentType::Text);
        QCOMPARE(m_panel.requests[1].title, QString("Export your messages"));
        QCOMPARE(m_panel.requests[1].nameFieldLabel, QString("Messages file name:"));
        QCOMPARE(m_panel.requests[1].proposedFileName, QString("Untitled.md"));
    }

    void saveImage()
    {
        ConversationViewModel store;
        ChatExportActions actions;
        actions.setStore(&store);
        QImage picture(20, 10, QImage::Format_ARGB32);
        picture.fill(Qt::red);

        actions.saveImage(QVariant::fromValue(picture)); // cancelled: nothing at all
        QCOMPARE(store.saveImageToast(), std::nullopt);

        m_panel.answer = m_folder.filePath("card.png");
        actions.saveImage(QVariant::fromValue(picture));
        QCOMPARE(store.saveImageToast(), (Toast{Toast::Success, "Image saved!", 3.0}));
        // Loading the file again proves that a readable picture was written; a failed load would
        // give a size of 0 by 0.
        QCOMPARE(QImage(*m_panel.answer).size(), QSize(20, 10));

        store.setSaveImageToast(std::nullopt);
        // Nothing creates this folder, so the file can't be written.
        m_panel.answer = m_folder.filePath("no-such-folder/card.png");
        actions.saveImage(QVariant::fromValue(picture));
        QCOMPARE(store.saveImageToast(), (Toast{Toast::Error, "Save image falied!", 3.0}));
    }

    void markdownExportReportsAFailedWrite()
    {
        ConversationViewModel store;
        store.upsertMessage(chatMessage("1", "user", "Hi"));
        ChatExportActions actions;
        actions.setStore(&store);
        QStringList lines;
        Diagnostics::setSink([&](const QString &line) { lines.append(line); });

        actions.exportMarkdown(); // cancelled
        QCOMPARE(store.toast(), std::nullopt);

        m_panel.answer = m_folder.filePath("chat.md");
        actions.exportMarkdown();
        QCOMPARE(fileBytes(*m_panel.answer), QByteArray("**[user]:** Hi"));
        // Unlike a saved image, a successful Markdown export shows no toast.
        QCOMPARE(store.toast(), std::nullopt);

        m_panel.answer = m_folder.filePath("gone/chat.md");
        actions.exportMarkdown();
        // The sink writes to the local lines by reference, so it must not stay installed after the
        // test ends.
        Diagnostics::setSink({});
        QVERIFY(store.toast().has_value());
        QCOMPARE(store.toast()->type, Toast::Error);
        // One line in total: the cancelled and the successful export logged nothing.
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines[0].startsWith("saveFailed: "));
    }

    // An empty chat makes no file: no panel opens, and a toast says there is nothing to export.
    void anEmptyChatIsNotExported()
    {
        ConversationViewModel store;
        ChatExportActions actions;
        actions.setStore(&store);
        // A path is scripted although no panel should open: if one did, the export would go on to
        // write a file instead of ending as a cancellation.
        m_panel.answer = m_folder.filePath("empty.md");
        actions.exportMarkdown();
        QVERIFY(m_panel.requests.isEmpty());
        QVERIFY(!QFile::exists(*m_panel.answer));
        QCOMPARE(store.toast(), (Toast{Toast::Info, "Nothing to export: the chat is empty.", 3.0}));
    }

    // A write that fails part-way (here: the file-size limit) leaves the earlier file whole.
    void aFailedWriteLeavesTheEarlierFile()
    {
        const QString path = m_folder.filePath("keep.md");
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("earlier export");
        }
        ConversationViewModel store;
        // 20000 one-byte characters go well past the 4096-byte limit set below, so the write can't
        // finish.
        store.upsertMessage(chatMessage("1", "assistant", QString(20000, QLatin1Char('x'))));
        ChatExportActions actions;
        actions.setStore(&store);
        m_panel.answer = path;

        // Going past the file-size limit raises SIGXFSZ, which ends the process by default; when
        // it is ignored, the write fails with an ordinary error that the export can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        // Lowering the soft limit alone keeps the change reversible, because a process may raise
        // it again up to its hard limit.
        small.rlim_cur = 4096;
        setrlimit(RLIMIT_FSIZE, &small);
        Diagnostics::setEnabled(false);
        actions.exportMarkdown();
        Diagnostics::setEnabled(true);
        // The limit covers the whole process, so it is lifted before the checks, which return from
        // the test as soon as one fails.
        setrlimit(RLIMIT_FSIZE, &saved);

        QVERIFY(store.toast().has_value());
        QCOMPARE(fileBytes(path), QByteArray("earlier export"));
    }
};

QTEST_MAIN(ChatExportTest)
#include "tst_chat_export.moc"
