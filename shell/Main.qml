import Tovik.Kit
import QtQuick
import Tovik.Shell

// The main window: at least and at first 600 × 500, the "Background" colour behind everything,
// and the root view with a conversation state of its own.
Window {
    id: window
    width: 600
    height: 500
    minimumWidth: 600
    minimumHeight: 500
    visible: true
    title: "Tovik"
    color: Theme.background

    MainView {
        anchors.fill: parent
        chatState: ChatStateViewModel {}
    }

    Shortcut {
        // qmllint disable unqualified
        // (Qt 6.4's qmllint does not resolve QtQuick's StandardKey enum.)
        sequences: [StandardKey.Preferences, "Ctrl+,"]
        // qmllint enable unqualified
        onActivated: ShellActions.openSettings()
    }

    // The standard Quit shortcut: the same quit as the tray menu's "Quit". (Given as the keys
    // themselves: with both it and StandardKey.Quit, which is the same on this desktop, the
    // shortcut would be ambiguous and do nothing.)
    Shortcut {
        context: Qt.ApplicationShortcut
        sequence: "Ctrl+Q"
        onActivated: ShellActions.quit()
    }
}
