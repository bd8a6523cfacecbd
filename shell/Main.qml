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
}
