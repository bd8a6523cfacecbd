import Tovik.Kit
import QtQuick
import QtQuick.Controls

// A modal sheet over the window: dims what is behind it and shows its content centred, sized
// by the content, or `fixedHeight` tall when that is set (never taller than the window), with a
// drag indicator at its top edge when `showsDragIndicator` is set. The presenter binds
// `presented` to its flag; when the user dismisses the sheet (Escape) it emits `dismissed`, and
// the presenter clears its flag. Its content gets the keyboard when it opens: the content's own
// `focus: true` item (a form's first field) has it. Content that guards typed text sets
// `handlesEscape` and answers Escape itself.
Popup {
    id: sheet

    property bool presented: false
    property real fixedHeight: 0
    property bool showsDragIndicator: false
    property bool handlesEscape: false
    signal dismissed()

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    dim: true
    padding: 0
    closePolicy: handlesEscape ? Popup.NoAutoClose : Popup.CloseOnEscape
    // Escape reaches the sheet only while it has the focus.
    focus: true
    // Room left around the sheet inside the window; content can cap its height with it.
    readonly property real availableContentHeight: parent ? parent.height - 24 : 0
    onPresentedChanged: presented ? open() : close()
    Component.onCompleted: if (presented) open()
    onClosed: if (presented) dismissed()

    height: fixedHeight > 0 && parent ? Math.min(fixedHeight, parent.height) : implicitHeight

    background: Rectangle {
        color: Theme.background
        radius: 12
        border.color: Theme.faded(Theme.gray, 0.2)

        Rectangle {
            objectName: "dragIndicator"
            visible: sheet.showsDragIndicator
            anchors.horizontalCenter: parent.horizontalCenter
            y: 5
            width: 36
            height: 5
            radius: height / 2
            color: Theme.faded(Theme.gray, 0.5)
        }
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
