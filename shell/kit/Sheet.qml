import Tovik.Kit
import QtQuick
import QtQuick.Controls

// A modal sheet over the window: dims what is behind it and shows its content centred, sized
// by the content. Closing is the presenter's business (set `open` false).
Popup {
    id: sheet

    property bool open: false

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    dim: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    visible: open
    // Room left around the sheet inside the window; content can cap its height with it.
    readonly property real availableContentHeight: parent ? parent.height - 24 : 0
    onClosed: open = false

    background: Rectangle {
        color: Palette.background
        radius: 12
        border.color: Qt.rgba(Palette.gray.r, Palette.gray.g, Palette.gray.b, 0.2)
    }
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.35) }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 200; easing.type: Easing.OutCubic }
        NumberAnimation { property: "scale"; from: 0.96; to: 1; duration: 200; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 150 }
    }
}
