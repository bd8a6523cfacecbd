import Tovik.Kit
import QtQuick

// "Tovik is thinking": a pulsing brain icon and the text, at the left of the timeline.
Item {
    id: row

    // Driven only by the fade below, which starts from full strength.
    property real iconOpacity

    implicitHeight: indicator.implicitHeight + 16

    Row {
        id: indicator
        x: 24 + 24
        y: 8
        spacing: 12

        SystemSymbol {
            id: brain
            anchors.verticalCenter: parent.verticalCenter
            name: "brain"
            font.pixelSize: 16
            font.weight: Font.Medium
            color: Theme.orange
            opacity: row.iconOpacity
        }

        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Tovik is thinking")
            textFormat: Text.PlainText
            font.pixelSize: 14
            font.weight: Font.Medium
            color: Theme.secondaryLabel
        }
    }

    // Fades 1.0 -> 0.3 -> 1.0, 1.2 s each way, for as long as the row is shown.
    SequentialAnimation on iconOpacity {
        running: row.visible
        loops: Animation.Infinite
        NumberAnimation { from: 1.0; to: 0.3; duration: 1200; easing.type: Easing.InOutQuad }
        NumberAnimation { to: 1.0; duration: 1200; easing.type: Easing.InOutQuad }
    }
}
