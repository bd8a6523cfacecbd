import Tovik.Kit
import QtQuick

// The green block cursor of a running command: shown while `isVisible`, which it turns off once
// when it comes on screen; from then on it fades out and in, 0.8 s each way.
Rectangle {
    id: cursor

    property bool isVisible: true

    width: 8
    height: 16
    color: Theme.green

    Component.onCompleted: isVisible = false

    SequentialAnimation on opacity {
        running: cursor.visible && !cursor.isVisible
        loops: Animation.Infinite
        NumberAnimation { to: 0; duration: 800; easing.type: Easing.InOutQuad }
        NumberAnimation { to: 1; duration: 800; easing.type: Easing.InOutQuad }
    }
}
