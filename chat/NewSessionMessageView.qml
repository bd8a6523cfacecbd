import Tovik.Kit
import QtQuick

// The session divider: "NEW SESSION" between two thin lines that fade out away from the label.
Item {
    id: divider

    implicitHeight: label.implicitHeight + 12
    opacity: 0.6

    readonly property color lineColor: Theme.faded(Theme.primary, 0.4)

    Rectangle {
        id: leftLine
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.right: label.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        height: 1
        radius: 0.5
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 1; color: divider.lineColor }
        }
    }

    Text {
        id: label
        anchors.centerIn: parent
        text: qsTr("NEW SESSION")
        textFormat: Text.PlainText
        font.pixelSize: 8
        font.weight: Font.Medium
        color: Theme.label
    }

    Rectangle {
        anchors.left: label.right
        anchors.leftMargin: 8
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        height: 1
        radius: 0.5
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: divider.lineColor }
            GradientStop { position: 1; color: "transparent" }
        }
    }
}
