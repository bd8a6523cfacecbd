import Tovik.Kit
import QtQuick

// A quick action of the menu-bar panel: symbol and title in a capsule that fills faintly and
// grows to 1.02 while hovered (both on one spring), and squeezes when pressed.
SqueezeButtonStyle {
    id: capsule

    property string title
    property string iconName
    readonly property bool isHovered: hovered

    // 0 to 1 on the hover spring: the faint fill and the growth follow it together.
    property real hoverLevel: isHovered ? 1 : 0
    Behavior on hoverLevel { SpringMotion { response: 0.3; dampingFraction: 0.8 } }

    contentItem: capsuleContent

    Item {
        id: capsuleContent
        implicitHeight: label.implicitHeight + 12
        scale: 1 + 0.02 * capsule.hoverLevel

        Rectangle {
            anchors.fill: parent
            radius: 12
            color: Theme.faded(Theme.label, 0.05 * Math.max(0, Math.min(1, capsule.hoverLevel)))
            border.width: 0.5
            border.color: Theme.faded(Theme.label, 0.15)
        }
        Row {
            id: label
            x: 8
            width: parent.width - 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            SystemSymbol {
                width: 12
                anchors.verticalCenter: parent.verticalCenter
                name: capsule.iconName
                font.pixelSize: 9
                color: Theme.faded(Theme.label, 0.8)
            }
            Text {
                width: label.width - 12 - 6
                anchors.verticalCenter: parent.verticalCenter
                text: capsule.title
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideRight
                font.pixelSize: 10
                font.weight: Font.Medium
                color: Theme.label
            }
        }
    }
}
