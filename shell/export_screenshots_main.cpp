// Renders the parameter sheet (with the model list fetched from a local stand-in of the model
// service, and with a fetch that failed), the share card of a message and its preview overlay to PNG for the docs, at the
// window size 600 x 500, in the light and the dark scheme.
// Usage: TovikExportScreens <output folder>   (run under a real X display so the effects show)
#include "ApiKeyStore.h"
#include "ChatCompletionsClient.h"
#include "ChatExportActions.h"
#include "ConversationViewModel.h"
#include "Theme.h"
#include "QuickShareSnapshotRenderer.h"
#include "RecordClock.h"
#include "ScreenshotSupport.h"
#include "SecretStore.h"
#include "UserDefaults.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <memory>

// Needed when the QML modules are linked in statically: nothing else refers to their plugin
// classes, and without these lines the imports of Tovik.Kit and Tovik.Chat below would not
// resolve.
Q_IMPORT_QML_PLUGIN(Tovik_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Tovik_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tovik_ChatPlugin)

namespace {

// Shared by the render functions below. The folder and the scheme start empty: main sets the
// folder once and the scheme at the start of each pass, before anything is saved.
ScreenshotSupport::Pictures pictures{{}, QStringLiteral("export"), {}};
const QSize windowSize(600, 500);

using ScreenshotSupport::wait;

// The result can be null, so callers test it before they touch the view.
std::unique_ptr<QQuickView> load(const QByteArray &qml, const QVariantMap &properties = {})
{
    return ScreenshotSupport::load(qml, windowSize, properties);
}

// A keyring holding a user key, so the sheet offers every model and uses the stored host.
class ScreenshotKeyring final : public SecretStore {
public:
    // The three calls invoke their callback before they return, so the key is at hand without
    // running the event loop. The name asked for is ignored.
    void read(const QString &, ReadCallback done) override { done(Result::Ok, QStringLiteral("sk-screenshot")); }
    void write(const QString &, const QString &, Callback done) override { done(Result::Ok); }
    void remove(const QString &, Callback done) override { done(Result::Ok); }
};

// Answers every request with the model list of a typical account.
class ModelListServer : public QObject {
public:
    // Port 0 is the default of listen, so the system picks a free port; hostSetting reads it back
    // afterwards.
    bool listen()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting connections, hence the loop
            // until none is left.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    // The request is not interpreted: the reply goes out once a read holds the
                    // blank line that ends the HTTP headers.
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    const QByteArray body = R"({"object":"list","data":[{"id":"gpt-4o"},{"id":"dall-e-3"},)"
                                            R"({"id":"gpt-4o-mini"},{"id":"whisper-1"},{"id":"gpt-4.1"},)"
                                            R"({"id":"gpt-4.1-mini"},{"id":"gpt-3.5-turbo"},{"id":"o3-mini"}]})";
                    // Content-Length is taken from the body itself, so the model list can be
                    // edited without adjusting the header.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
                                  + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    // Closes only after the pending bytes are written, which keeps the promise of
                    // "Connection: close" without cutting the reply short.
                    socket->disconnectFromHost();
                });
            }
        });
        return m_server.listen(QHostAddress::LocalHost);
    }
    // Meaningful only after listen has succeeded; until then the port is 0.
    QString hostSetting() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

private:
    QTcpServer m_server;
};

ChatMessage message(const QString &id, const QString &role, const QString &content, const QString &replyTo, qint64 time)
{
    ChatMessage m;
    m.id = id;
    m.role = role;
    m.content = content;
    m.replyToId = replyTo;
    m.timeCreated = time;
    return m;
}

// The answer is inserted last and is also the newer one (5 seconds old against 10), because
// shareCardPicture takes the last message of the store. Its reply id "q" ties it to the question.
void fillChat(ConversationViewModel &store)
{
    Conversation conversation = Conversation::withDefaults(QStringLiteral("audit"), QStringLiteral("Home network audit"),
                                                           QStringLiteral("You audit the home network and explain each open port."));
    conversation.temperature = 0.7;
    conversation.topP = 0.9;
    conversation.frequencyPenalty = -0.5;
    conversation.presencePenalty = 1.25;
    store.setConversation(conversation);
    const qint64 now = RecordClock::nowSeconds();
    store.upsertMessage(message("q", "user", "Which ports are open on this Mac?", "", now - 10));
    store.upsertMessage(message("a", "assistant",
                                "Two ports are open:\n\n"
                                "| Port | Service |\n|---|---|\n| 22 | SSH (Remote Login) |\n| 5000 | AirPlay Receiver |\n\n"
                                "Turn **Remote Login** off in *System Settings* if you do not use it.",
                                "q", now - 5));
}

// The view gets a bare pointer to the store, so the store must outlive the returned view. The flag
// is set before loading, so the sheet finds it true when it is created.
std::unique_ptr<QQuickView> showParamsSheet(ConversationViewModel &store)
{
    store.setShowParamEditSheetView(true);
    auto view = load(R"(
import Tovik.Kit
import QtQuick
Item {
    id: root
    property var store
    Rectangle { anchors.fill: parent; color: Theme.background }
    ParamsSheet { store: root.store }
}
)", {{QStringLiteral("store"), QVariant::fromValue(static_cast<QObject *>(&store))}});
    wait(900); // the sheet animates in and the model list arrives (or its fetch fails)
    return view;
}

void renderParamsSheet(ConversationViewModel &store)
{
    auto view = showParamsSheet(store);
    if (!view)
        return;
    // Saved before the picker opens, so this picture shows the sheet alone.
    pictures.save(view.get(), QStringLiteral("params-sheet"));
    // The model picker open on the fetched names.
    if (auto *picker = view->rootObject()->findChild<QObject *>(QStringLiteral("modelPicker"))) {
        // The popup is reached through the property system and opened by method name, as its C++
        // type is not known here. When no picker is found, only the second picture is left out.
        QMetaObject::invokeMethod(picker->property("popup").value<QObject *>(), "open");
        wait(500);
        pictures.save(view.get(), QStringLiteral("params-model-list"));
    }
}

// The sheet when the model service refuses the connection: the fetch's reason under the picker.
void renderParamsSheetWithFailedFetch(ConversationViewModel &store, const QString &workingHost)
{
    // Listening for a moment and closing again yields a port number that was free just now, so a
    // connection to it is refused at once rather than running into a timeout.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    const QString refusedHost = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    sharedUserDefaults().setValue(QStringLiteral("Zelbit.apiHost"), refusedHost);
    if (auto view = showParamsSheet(store))
        pictures.save(view.get(), QStringLiteral("params-model-list-failed"));
    // Put back even when the view could not be loaded, since the next scheme's pass reads the same
    // setting. The view is already destroyed here, as it lives only within the if statement.
    sharedUserDefaults().setValue(QStringLiteral("Zelbit.apiHost"), workingHost);
}

// Asks for the snapshot and then pumps events until it is reported or 5 seconds have passed. After
// a timeout the store's current value is returned, which is a null image if it holds none.
QImage shareCardPicture(ConversationViewModel &store)
{
    ChatExportActions actions;
    actions.setStore(&store);
    bool made = false;
    // Connected before the request, so a snapshot made within the call itself is noticed too. The
    // captured local is not at risk later: the connection ends with actions, when this function
    // returns.
    QObject::connect(&actions, &ChatExportActions::shareSnapshotMade, [&] { made = true; });
    actions.makeShareSnapshot(store.messages().last(), 560);
    QElapsedTimer timer;
    timer.start();
    while (!made && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return store.shareSnapshot().value<QImage>();
}

// The card is drawn at its natural size and limited to the window: an 800 pixel wide picture would
// be given 600, a 560 pixel wide one keeps 560.
void renderShareCard(const QImage &picture)
{
    auto view = load(R"(
import Tovik.Kit
import QtQuick
Item {
    property var picture
    Rectangle { anchors.fill: parent; color: Theme.background }
    SnapshotImage {
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width)
        height: Math.min(implicitHeight, parent.height)
        image: picture
    }
}
)", {{QStringLiteral("picture"), QVariant::fromValue(picture)}});
    if (!view)
        return;
    wait(300);
    pictures.save(view.get(), QStringLiteral("share-card"));
}

// The chat with its preview overlay; the picture is rendered while the chat window is on
// screen, as in the application. Returns the picture.
QImage renderOverlay(ConversationViewModel &store)
{
    auto view = load(R"(
import Tovik.Kit
import Tovik.Chat
import QtQuick
Item {
    property var store
    Rectangle { anchors.fill: parent; color: Theme.background }
    Column {
        y: 20; width: parent.width; spacing: 12
        Repeater {
            model: store.messageModel
            MessageView { width: parent.width; message: model.message }
        }
    }
    ShareMessagesImageOverlay { anchors.fill: parent; shareMessageSnapshot: store.shareSnapshot }
}
)", {{QStringLiteral("store"), QVariant::fromValue(static_cast<QObject *>(&store))}});
    if (!view)
        return {};
    wait(500);
    // The overlay is bound to the store's snapshot, so making the picture here is what fills it;
    // the second wait lets it appear before the save.
    const QImage picture = shareCardPicture(store);
    wait(500);
    pictures.save(view.get(), QStringLiteral("share-overlay"));
    return picture;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TovikExportScreens"));
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    pictures.folder = QString::fromLocal8Bit(argv[1]);
    pictures.prepare();

    // Each object is declared after the one it is built on, so destruction in reverse order never
    // leaves the client without its key store or the key store without its keyring.
    ModelListServer server;
    if (!server.listen())
        return 1;
    ScreenshotKeyring keyring;
    ApiKeyStore keys(keyring);
    ChatCompletionsClient client(keys);
    ChatCompletionsClient::setShared(&client);
    // Must be set before the first sheet is shown, as the fetch goes to the host stored here.
    sharedUserDefaults().setValue(QStringLiteral("Zelbit.apiHost"), server.hostSetting());
    QuickShareSnapshotRenderer renderer;
    ShareSnapshotRenderer::setShared(&renderer);

    for (const char *scheme : {"light", "dark"}) {
        // Set before the store and the views of this pass exist, so that all of them are created
        // under the new scheme.
        qputenv("TOVIK_COLOR_SCHEME", scheme);
        pictures.scheme = QString::fromLatin1(scheme);
        // A fresh store for each scheme, so the dark pass does not start with the snapshot or the
        // open sheet of the light one.
        ConversationViewModel store;
        fillChat(store);
        renderParamsSheet(store);
        renderParamsSheetWithFailedFetch(store, server.hostSetting());
        // The overlay is rendered first, being the argument, and hands its picture on to the share
        // card. If its view failed to load, the card gets a null image.
        renderShareCard(renderOverlay(store));
    }
    // The stored host names a port that ends with this process, so it is not left in the settings.
    // The shared pointers are cleared next, while the objects they point to still exist.
    sharedUserDefaults().remove(QStringLiteral("Zelbit.apiHost"));
    ShareSnapshotRenderer::setShared(nullptr);
    ChatCompletionsClient::setShared(nullptr);
    return 0;
}
