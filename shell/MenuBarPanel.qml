import Tovik.Kit
import QtQuick
import Tovik.Shell

// The menu-bar panel's own popup window; it hides when it loses focus.
Window {
    id: panelWindow

    property ChatStateViewModel chatState

    width: 240
    height: 360
    flags: Qt.Popup | Qt.FramelessWindowHint
    color: Theme.background
    title: "Tovik"

    onActiveChanged: if (!active && visible) hide()

    CompactMenuView {
        anchors.fill: parent
        chatState: panelWindow.chatState
    }
}
