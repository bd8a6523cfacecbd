// Renders the shell's views to PNG for the docs: the launch screen at its three phases, the main
// window with its sidebar, the Clear Conversations and Full Disk Access alerts, the toast of a
// link nothing opened, the compact layout with its drawer open, the two editor sheets, the
// menu-bar panel and the four toast styles, each in the light and the dark scheme.
// Usage: TovikScreens <output folder>   (run under a real X display so the effects show)
#include "ChatStateViewModel.h"
#include "Conversation.h"
#include "DesktopAlertPresenter.h"
#include "DesktopUrlOpener.h"
#include "FullDiskAccessGate.h"
#include "ProductPages.h"
#include "Theme.h"
#include "RecordClock.h"
#include "ScreenshotSupport.h"

#include <QApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <memory>

// Each render function builds its own QML views, lets the event loop run so that loading and
// animations can settle, and hands the window to the shared pictures object, which carries the
// output folder and the current colour scheme. main runs the six functions once per scheme, and
// the views are built afresh in each pass, so a dark picture never reuses a light window. The
// alert presenter and the URL opener are process-wide and do outlive a pass, so renderMainWindow
// puts them back after use. A view that fails to load ends its own function, and the next one
// still runs.
Q_IMPORT_QML_PLUGIN(Tovik_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Tovik_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tovik_ChatPlugin)

namespace {

// main fills in the folder and the scheme before the first save; "shell" stays the same for the
// whole run.
ScreenshotSupport::Pictures pictures{{}, QStringLiteral("shell"), {}};

using ScreenshotSupport::load;
using ScreenshotSupport::wait;

// The two properties are set from outside through load's initial properties: renderLaunchPhases
// passes phase 0, 1 or 2 and leaves launched false, while the window scenes set launched and leave
// phase at -1.
const char *mainViewQml = R"(
import Tovik.Kit
import QtQuick
import Tovik.Shell
MainView {
    property int phase: -1
    property bool launched: false
    frozenLaunchPhase: phase
    isLaunchComplete: launched
    chatState: ChatStateViewModel {}
}
)";

// The QML text creates the model as part of the view, so the pointer must not be kept after
// quickView is gone. Call it on a loaded view: without one, rootObject() is null.
ChatStateViewModel *chatStateOf(QQuickView &quickView)
{
    return quickView.rootObject()->property("chatState").value<ChatStateViewModel *>();
}

// Waits at most 3000 ms, in 60 steps of 50 ms, for the main conversation, and then adds the three
// chats in the order of the list.
void seedConversations(ChatStateViewModel *state)
{
    const QList<QPair<QString, QString>> chats = {
        {QStringLiteral("Downloads malware scan"), QStringLiteral("You check downloaded files for malware.")},
        {QStringLiteral("Home network audit"), QStringLiteral("You audit the home network.")},
        {QStringLiteral("Duplicate photos cleanup"), QString()},
    };
    // The layout loads the main conversation on a later turn of the event loop, which would drop
    // chats added before it: wait until the list holds it.
    for (int waited = 0; state->chatListStore()->chats().isEmpty() && waited < 3000; waited += 50)
        wait(50);
    // Keeps the conversations with the ids they were added under, so that the selection at the end
    // names a chat the state already holds: made[1] is "Home network audit".
    QList<Conversation> made;
    for (const auto &[title, prompt] : chats) {
        made.append(Conversation::withDefaults(RecordClock::newUuidString(), title, prompt));
        state->addConversation(made.last());
    }
    state->selectConversation(made[1]);
}

// Searches the whole object tree by objectName, which has to match exactly. The result is null
// when nothing has that name, so callers test it before use.
QQuickItem *findLayout(QQuickView &quickView, const char *name)
{
    return quickView.rootObject()->findChild<QQuickItem *>(QString::fromLatin1(name));
}

void renderLaunchPhases()
{
    for (int phase = 0; phase <= 2; ++phase) {
        // A new view per phase: the phase is an initial property, so the launch screen is already
        // frozen at it when it is first built.
        auto quickView = load(mainViewQml, {600, 500}, {{QStringLiteral("phase"), phase}});
        if (!quickView)
            return;
        wait(1600);
        pictures.save(quickView.get(), QStringLiteral("launch-phase%1").arg(phase));
    }
}

void renderMainWindow()
{
    auto quickView = load(mainViewQml, {600, 500}, {{QStringLiteral("launched"), true}});
    if (!quickView)
        return;
    wait(300);
    seedConversations(chatStateOf(*quickView));
    // The sidebar is toggled by method name, so a renamed QML function is noticed at run time and
    // not by the compiler.
    if (QQuickItem *split = findLayout(*quickView, "splitLayout"))
        QMetaObject::invokeMethod(split, "toggleSidebar");
    wait(900);
    pictures.save(quickView.get(), QStringLiteral("main-window"));

    // The sheet at the window's real size: Save stays in view.
    chatStateOf(*quickView)->chatListStore()->setShowAddConversation(true);
    wait(700);
    pictures.save(quickView.get(), QStringLiteral("new-chat-sheet"));
    // The same window serves all the pictures of this function, so each overlay is closed and
    // given time to leave before the next one opens.
    chatStateOf(*quickView)->chatListStore()->setShowAddConversation(false);
    wait(400);

    // The Clear Conversations alert in the app's look.
    chatStateOf(*quickView)->chatListStore()->setShowClearAllChatsAlert(true);
    wait(500);
    pictures.save(quickView.get(), QStringLiteral("clear-conversations-alert"));
    chatStateOf(*quickView)->chatListStore()->setShowClearAllChatsAlert(false);
    wait(400);

    // The engine's Full Disk Access alert, in the same look.
    AlertRequest alert;
    alert.messageText = QStringLiteral("Full Disk Access Required");
    alert.informativeText = FullDiskAccessGate::alertInformativeText();
    alert.iconSymbol = QStringLiteral("shield.checkered");
    alert.iconDescription = QStringLiteral("Security Shield");
    alert.buttons = {QStringLiteral("Open Settings"), QStringLiteral("Continue Limited"), QStringLiteral("Cancel")};
    DesktopAlertPresenter::shared().present(alert, {});
    wait(600);
    pictures.save(quickView.get(), QStringLiteral("full-disk-access-alert"));
    // The picture is taken between present and answer, while the alert is up. -1 lies outside the
    // indexes 0 to 2 of the three buttons, so none of them is chosen.
    DesktopAlertPresenter::shared().answer(-1);
    wait(400);

    // A link with no program to open it: the toast names the address.
    DesktopUrlOpener &opener = DesktopUrlOpener::shared();
    // The handler refuses every address, which brings up the toast and keeps a browser from
    // starting. It has to be in place, and the opener made the shared one, before the page is
    // opened.
    opener.setHandler([](const QUrl &) { return false; });
    UrlOpener::setShared(&opener);
    ProductPages::openTermsOfUsePage();
    wait(700);
    pictures.save(quickView.get(), QStringLiteral("link-not-opened-toast"));
    // The opener is a singleton that the dark pass uses again, so both the toast and the refusing
    // handler are taken off it.
    opener.setToastVariant(QVariant());
    opener.setHandler({});
    wait(400);
}

void renderCompact()
{
    auto quickView = load(mainViewQml, {480, 500}, {{QStringLiteral("launched"), true}});
    if (!quickView)
        return;
    quickView->setMinimumSize({480, 500});
    wait(300);
    seedConversations(chatStateOf(*quickView));
    if (QQuickItem *compact = findLayout(*quickView, "compactLayout")) {
        auto *drawer = compact->property("drawer").value<QObject *>();
        // A call by name also matches the parameter types, so the argument is passed as a double
        // although the literal is an int.
        QMetaObject::invokeMethod(drawer, "setDrawerOffset", Q_ARG(double, 300));
    }
    wait(700);
    pictures.save(quickView.get(), QStringLiteral("compact-drawer"));
}

void renderEditSheet()
{
    Conversation editing = Conversation::withDefaults(RecordClock::newUuidString(),
                                                      QStringLiteral("Home network audit"),
                                                      QStringLiteral("You audit the home network and explain each open port."));
    // The sheet is presented from the start, so no opening call is needed. The conversation comes
    // in as an initial property, which gives the binding its value while the view is being
    // created.
    auto quickView = load(R"(
import Tovik.Kit
import QtQuick
Item {
    property var editing
    Rectangle { anchors.fill: parent; color: Theme.background }
    Sheet { id: sheet; presented: true; contentItem: AddConversationView { conversation: editing; maximumHeight: sheet.availableContentHeight } }
}
)", {600, 500}, {{QStringLiteral("editing"), QVariant::fromValue(editing)}});
    if (!quickView)
        return;
    wait(700);
    pictures.save(quickView.get(), QStringLiteral("edit-chat-sheet"));
}

void renderToasts()
{
    // The width of 568 leaves 32 of the window's 600 pixels, 16 on each side of a centred toast.
    // The timer opens the row menu after 100 ms, well within the 500 ms waited before the picture.
    auto quickView = load(R"(
import Tovik.Kit
import QtQuick
Item {
    Rectangle { anchors.fill: parent; color: Theme.background }
    Column {
        anchors.centerIn: parent
        spacing: 20
        Repeater {
            model: [
                { type: ToastStyle.Error, message: "The agent stopped: network unreachable" },
                { type: ToastStyle.Warning, message: "Rate limited, retrying in a moment" },
                { type: ToastStyle.Success, message: "Chat exported to Downloads" },
                { type: ToastStyle.Info, message: "API host reset to the default" }
            ]
            ToastView { required property var modelData; toast: modelData; maximumWidth: 568; anchors.horizontalCenter: parent.horizontalCenter }
        }
        // A long agent error wraps inside the window.
        ToastView {
            anchors.horizontalCenter: parent.horizontalCenter
            maximumWidth: 568
            toast: ({ type: ToastStyle.Error, message: "exceeded retry limit, last status: 500 Internal Server Error, request id req_8f2c41e0b7a94d1c9e3f: the model provider did not answer in time, so the agent stopped this request and is waiting for the next one" })
        }
        // The row menu of a conversation.
        Item {
            width: 1; height: 40
            DestructiveMenu { id: rowMenu }
            Timer { interval: 100; running: true; onTriggered: rowMenu.popup(0, 0) }
        }
    }
}
)", {600, 500});
    if (!quickView)
        return;
    wait(500);
    pictures.save(quickView.get(), QStringLiteral("toasts"));
}

void renderMenuBarPanel()
{
    // The root of MenuBarPanel.qml is itself a window, so it gets its own engine and component
    // instead of a QQuickView. Locals are destroyed in reverse order: the window goes first, while
    // the state it points to and the engine still exist.
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    ChatStateViewModel state;
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Tovik/Shell/MenuBarPanel.qml")));
    if (component.isError()) {
        std::printf("QML error: %s\n", qPrintable(component.errorString()));
        return;
    }
    std::unique_ptr<QObject> object(component.createWithInitialProperties(
        {{QStringLiteral("chatState"), QVariant::fromValue(&state)}}));
    // Null both when creation failed and when the root object is not a window, so one test covers
    // the two cases.
    auto *window = qobject_cast<QQuickWindow *>(object.get());
    if (!window) {
        std::printf("QML error: %s\n", qPrintable(component.errorString()));
        return;
    }
    window->setFlags(Qt::Window | Qt::FramelessWindowHint);
    window->setPosition(100, 100);
    window->show();
    wait(600);
    pictures.save(window, QStringLiteral("menu-bar-panel"));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TovikScreens"));
    // Checked after QApplication is built, because that removes Qt's own options from argc:
    // "TovikScreens -platform xcb out" arrives here with argc 2 and "out" in argv[1].
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    pictures.folder = QString::fromLocal8Bit(argv[1]);
    pictures.prepare();
    for (const char *scheme : {"light", "dark"}) {
        // Set before the views of this pass are created, together with pictures.scheme: the
        // picture names are the same in both passes, and the scheme is what tells them apart.
        qputenv("TOVIK_COLOR_SCHEME", scheme);
        pictures.scheme = QString::fromLatin1(scheme);
        renderLaunchPhases();
        renderMainWindow();
        renderCompact();
        renderEditSheet();
        renderToasts();
        renderMenuBarPanel();
    }
    return 0;
}
