import Tovik.Kit
import QtQuick

// A round header control: a bold symbol on frosted glass with a faint rim, growing to 1.1 while
// the pointer is over it.
SqueezeButtonStyle {
    id: button

    property string symbol

    implicitWidth: 24
    implicitHeight: 24
    contentItem: Item {
        scale: button.hovered ? 1.1 : 1.0
        Behavior on scale { SpringMotion { response: 0.3; dampingFraction: 0.8 } }
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: Theme.dark ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(1, 1, 1, 0.55)
            border.width: 0.5
            border.color: Qt.rgba(Theme.label.r, Theme.label.g, Theme.label.b, 0.1)
        }
        SystemSymbol {
            anchors.centerIn: parent
            name: button.symbol
            font.pixelSize: 16
            font.bold: true
            color: Theme.label
        }
    }
}
