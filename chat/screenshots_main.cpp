// Renders the chat screen to PNG for the docs: the welcome view, a chat with a user bubble, a
// running and a finished terminal block and a Markdown answer, the command card and the chip,
// the context counter, the menu, the approval card, an answer with a table and code at the chat's
// end and its table scrolled sideways, a chat in many scripts ("unicode") and the chat after a
// request the agent could not answer (no API key, an agent file that cannot run, an agent that
// stops at once); 600 x 500 and 480 wide, light and dark.
// Usage: TovikChatScreens <output folder> <light|dark>   (run under a real X display)
#include "ChatStateViewModel.h"
#include "Conversation.h"
#include "ChatScreen.h"
#include "Diagnostics.h"
#include "LiveMessageBuffer.h"
#include "Theme.h"
#include "RecordClock.h"
#include "ScreenshotSupport.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QWheelEvent>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <functional>
#include <memory>

Q_IMPORT_QML_PLUGIN(Tovik_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Tovik_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tovik_ChatPlugin)

namespace {

ScreenshotSupport::Pictures pictures{{}, QStringLiteral("chat-screen"), {}};

using ScreenshotSupport::wait;

// One chat screen in a window of its own, on a main-conversation state.
struct Screen {
    ChatStateViewModel chatState;
    std::unique_ptr<QQuickView> view;
    ChatScreen *state = nullptr;
    ConversationViewModel *store() { return chatState.conversationStore(); }

    explicit Screen(QSize size)
    {
        view = std::make_unique<QQuickView>();
        view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view->setColor(Theme::namedColor(Theme::Named::Background, Theme::applicationIsDark()));
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->setInitialProperties({{QStringLiteral("chatState"), QVariant::fromValue(&chatState)},
                                    {QStringLiteral("viewStore"), QVariant::fromValue(chatState.conversationStore())}});
        view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Tovik/Chat/ConversationView.qml")));
        if (view->status() != QQuickView::Ready) {
            for (const auto &error : view->errors())
                std::printf("QML error: %s\n", qPrintable(error.toString()));
            return;
        }
        view->resize(size);
        view->show();
        state = view->rootObject()->property("screen").value<ChatScreen *>();
    }

    bool save(const QString &name) { return pictures.save(view.get(), name); }

    ChatMessage message(const QString &role, const QString &content)
    {
        return ChatMessage{RecordClock::newUuidString(), role, content, store()->conversation().id, QString(),
                           QStringLiteral("gpt-4o-mini"), RecordClock::nowSeconds(), 0};
    }

    // A chat as a run leaves it: the request, a finished listing, the answer, a second request
    // with its command still running.
    void seedChat()
    {
        TovikManager *manager = state->tovikManager();
        manager->configure(QString());  // no longer "Ready": the timeline keeps the chat
        LiveMessageBuffer *buffer = manager->liveMessageBuffer();
        buffer->startSession();
        store()->upsertMessage(message(QStringLiteral("user"), QStringLiteral("list what is on my desktop")));
        buffer->startToolCall(QStringLiteral("call_1"), QStringLiteral("bash -lc ls -la ~/Desktop"));
        buffer->updateToolOutput(QStringLiteral("call_1"),
                                 QStringLiteral("total 24\ndrwxr-xr-x  5 ada ada 4096 Dec 17 09:12 .\n"
                                                "-rw-r--r--  1 ada ada 1834 Dec 16 18:40 budget-2026.xlsx\n"
                                                "-rw-r--r--  1 ada ada  912 Dec 17 08:03 notes.md\n"
                                                "drwxr-xr-x  2 ada ada 4096 Dec 15 21:17 screenshots"));
        buffer->completeToolCall(QStringLiteral("call_1"));
        store()->upsertMessage(message(
            QStringLiteral("assistant"),
            QStringLiteral("Your desktop holds **three items**:\n\n- `budget-2026.xlsx` (spreadsheet, 1.8 KB)\n"
                           "- `notes.md` (Markdown notes)\n- `screenshots/` (a folder)\n\nNothing looks suspicious.")));
        store()->upsertMessage(message(QStringLiteral("user"), QStringLiteral("how big is the screenshots folder?")));
        buffer->startToolCall(QStringLiteral("call_2"), QStringLiteral("bash -lc du -sh ~/Desktop/screenshots"));
    }

    void addPrompts()
    {
        for (const auto &[title, prompt] : {std::pair{"Translate to French", "Translate the text to French."},
                                            std::pair{"Summarise a log file", "Summarise the log I paste."},
                                            std::pair{"Explain a command", "Explain what the command does."}}) {
            chatState.addConversation(Conversation::withDefaults(RecordClock::newUuidString(), QString::fromUtf8(title),
                                                                 QString::fromUtf8(prompt)));
        }
        chatState.selectConversation(chatState.mainChat());
    }

    // Text from every script in a request, a command's output and the answer with its code:
    // emoji with skin tones and joined families, Chinese, Japanese, Korean and combining marks.
    void seedUnicodeChat()
    {
        TovikManager *manager = state->tovikManager();
        manager->configure(QString());
        LiveMessageBuffer *buffer = manager->liveMessageBuffer();
        buffer->startSession();
        store()->upsertMessage(message(QStringLiteral("user"),
                                       QStringLiteral("list the photos 👍🏽👋🏿 in 写真/日本語/사진, café and nai\u0308ve")));
        buffer->startToolCall(QStringLiteral("call_1"), QStringLiteral("bash -lc ls ~/写真"));
        buffer->updateToolOutput(QStringLiteral("call_1"),
                                 QStringLiteral("家族旅行_🏖️.jpg\n東京タワー.png\n서울_야경.heic\nRe\u0301sume\u0301 👨‍👩‍👧.pdf"));
        buffer->completeToolCall(QStringLiteral("call_1"));
        store()->upsertMessage(message(
            QStringLiteral("assistant"),
            QStringLiteral("Found **4 files** 🎉 in `~/写真`:\n\n- 家族旅行 🏖️ (Chinese)\n- 東京タワー (Japanese)\n"
                           "- 서울 야경 (Korean)\n- Re\u0301sume\u0301 👨‍👩‍👧🧑🏻‍💻\n\n"
                           "```python\nnames = [\"写真\", \"사진\", \"café\"]  # 👍🏾 ok\n```")));
    }

    QQuickItem *find(const char *name) { return view->rootObject()->findChild<QQuickItem *>(QString::fromLatin1(name)); }
};

void renderWelcome(QSize size, const QString &name)
{
    Screen screen(size);
    wait(1600);
    screen.save(name);
}

// A chat seeded by `seed`, shown from its first message.
void renderChat(QSize size, const QString &name, void (Screen::*seed)() = &Screen::seedChat)
{
    Screen screen(size);
    wait(300);
    (screen.*seed)();
    wait(1200);
    // From its first message: the request, the finished listing and the answer.
    if (QQuickItem *timeline = screen.find("timeline"))
        QMetaObject::invokeMethod(timeline, "positionViewAtBeginning");
    wait(300);
    screen.save(name);
}

// The request, its listing and an answer with a table, a code block and a closing line: the
// chat as the scroll rules leave it (the answer's end in sight), then the table scrolled
// sideways by Shift with the wheel, as a user scrolls it.
void renderListingAnswer()
{
    Screen screen({600, 500});
    wait(300);
    TovikManager *manager = screen.state->tovikManager();
    manager->configure(QString());
    LiveMessageBuffer *buffer = manager->liveMessageBuffer();
    buffer->startSession();
    screen.store()->upsertMessage(screen.message(QStringLiteral("user"), QStringLiteral("list what is on my desktop")));
    buffer->startToolCall(QStringLiteral("call_1"), QStringLiteral("bash -lc ls -la ~/Desktop"));
    buffer->updateToolOutput(QStringLiteral("call_1"),
                             QStringLiteral("total 16\ndrwxr-xr-x  4 ada staff  128 Dec 17 09:12 .\n"
                                            "-rw-r--r--  1 ada staff 1834 Dec 16 18:40 budget-2026.xlsx\n"
                                            "-rw-r--r--  1 ada staff  912 Dec 17 08:03 notes.md"));
    buffer->completeToolCall(QStringLiteral("call_1"));
    screen.store()->upsertMessage(screen.message(
        QStringLiteral("assistant"),
        QStringLiteral("Here is what `ls -la` shows on your desktop:\n\n"
                       "| Permissions | Links | Owner | Group | Size | Modified | Name |\n"
                       "|---|---:|---|---|---:|---|---|\n"
                       "| drwxr-xr-x | 4 | ada | staff | 128 | Dec 17 09:12 | . |\n"
                       "| -rw-r--r-- | 1 | ada | staff | 1834 | Dec 16 18:40 | budget-2026.xlsx |\n"
                       "| -rw-r--r-- | 1 | ada | staff | 912 | Dec 17 08:03 | notes.md |\n\n"
                       "To list it again yourself:\n\n```bash\nls -la ~/Desktop\n```\n\n"
                       "Nothing on your desktop looks suspicious.")));
    wait(1500);
    screen.save(QStringLiteral("answer-end"));

    QQuickItem *table = nullptr;
    QList<QQuickItem *> items{screen.view->rootObject()};
    for (qsizetype at = 0; at < items.size(); ++at) {
        items << items[at]->childItems();
        if (items[at]->inherits("QQuickTableView") && items[at]->isVisible())
            table = items[at];
    }
    if (!table)
        return;
    QQuickItem *timeline = screen.find("timeline");
    const QRectF inSight = QRectF(table->mapToItem(timeline, QPointF()), table->size())
                           & QRectF(QPointF(), timeline->size());
    const QPointF at = timeline->mapToScene(inSight.center());
    for (int turn = 0; turn < 3; ++turn) {
        QWheelEvent wheel(at, screen.view->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::ShiftModifier, Qt::NoScrollPhase, false);
        QGuiApplication::sendEvent(screen.view.get(), &wheel);
    }
    wait(600);
    screen.save(QStringLiteral("wide-table-scrolled"));
}

void renderCommandCardAndChip()
{
    Screen screen({600, 500});
    wait(300);
    screen.addPrompts();
    screen.seedChat();
    screen.store()->setInputText(QStringLiteral(" "));
    wait(900);
    screen.save(QStringLiteral("command-card"));
    screen.state->composer()->selectPrompt(screen.store()->matchingPrompts().first());
    wait(600);
    screen.save(QStringLiteral("chip"));
    screen.state->composer()->clearSelectedPrompt();
    screen.state->composer()->toggleNewSessionMarker();
    screen.store()->upsertMessage(screen.message(QStringLiteral("user"), QStringLiteral("and the Downloads folder?")));
    wait(600);
    screen.save(QStringLiteral("context-counter"));
}

void renderMenu()
{
    Screen screen({600, 500});
    wait(300);
    screen.seedChat();
    wait(800);
    if (QQuickItem *header = screen.find("chatHeader"))
        QMetaObject::invokeMethod(header, "openMenu");
    wait(700);
    screen.save(QStringLiteral("menu"));
}

void renderApproval()
{
    Screen screen({600, 500});
    wait(300);
    screen.seedChat();
    wait(600);
    screen.state->approval()->presentApproval({QStringLiteral("Quarantine 2 files"),
                                   QStringLiteral("Tovik wants to move two files it flagged into a quarantine folder "
                                                  "in your home. You can restore them later."),
                                   QStringLiteral("mkdir -p ~/.quarantine && mv ~/Downloads/setup.exe "
                                                  "~/Downloads/invoice.pdf.js ~/.quarantine/"),
                                   {}, {}});
    wait(1200);
    screen.save(QStringLiteral("approval"));
}

// The chat after a request whose agent could not answer, as the user sees it: `prepare` breaks
// the agent's start (no key, an agent file that cannot run, an agent that stops at once).
void renderFailure(const QString &name, const std::function<void(CodexRunner *)> &prepare)
{
    Screen screen({600, 500});
    wait(600);
    TovikManager *manager = screen.state->tovikManager();
    prepare(manager->cliRunner());
    screen.store()->setInputText(QStringLiteral("scan my Downloads folder for malware"));
    screen.state->composer()->sendMessage();
    for (int waited = 0; manager->isCurrentlyExecuting() && waited < 10000; waited += 100)
        wait(100);
    wait(800);
    // From the request on, so a long notice shows its beginning.
    if (QQuickItem *timeline = screen.find("timeline"))
        QMetaObject::invokeMethod(timeline, "positionViewAtBeginning");
    wait(300);
    screen.save(name);
}

void renderFailures()
{
    const QByteArray inheritedKey = qgetenv("OPENAI_API_KEY");
    QTemporaryDir scratch;
    qunsetenv("OPENAI_API_KEY");
    renderFailure(QStringLiteral("failure-no-api-key"), [](CodexRunner *) {});

    // A key the agent never sends anywhere: each of these agents stops before its first request.
    qputenv("OPENAI_API_KEY", "sk-screenshot-only");
    const QString plainFile = scratch.filePath("codex");
    QFile file(plainFile);
    if (file.open(QIODevice::WriteOnly))
        file.write("#!/bin/sh\n");
    file.close();
    renderFailure(QStringLiteral("failure-agent-not-executable"),
                  [plainFile](CodexRunner *runner) { runner->setExecutablePath(plainFile); });
    // The agent's own folder (under its home) is not a folder it can use: it stops at once.
    renderFailure(QStringLiteral("failure-agent-stopped"), [plainFile](CodexRunner *runner) {
        runner->environmentVariables.insert(QStringLiteral("CODEX_HOME"), plainFile + QStringLiteral("/.codex"));
    });
    if (inheritedKey.isEmpty())
        qunsetenv("OPENAI_API_KEY");
    else
        qputenv("OPENAI_API_KEY", inheritedKey);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <output folder> <light|dark>\n", argv[0]);
        return 2;
    }
    qputenv("TOVIK_COLOR_SCHEME", argv[2]);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TovikChatScreens"));
    Diagnostics::setEnabled(false);
    pictures.folder = QString::fromLocal8Bit(argv[1]);
    pictures.scheme = QString::fromLocal8Bit(argv[2]);
    pictures.prepare();
    renderWelcome({600, 500}, QStringLiteral("welcome"));
    renderWelcome({480, 500}, QStringLiteral("welcome-compact"));
    renderChat({600, 500}, QStringLiteral("chat"));
    renderChat({480, 500}, QStringLiteral("chat-compact"));
    renderChat({600, 500}, QStringLiteral("unicode"), &Screen::seedUnicodeChat);
    renderListingAnswer();
    renderCommandCardAndChip();
    renderMenu();
    renderApproval();
    renderFailures();
    return 0;
}
