import Tovik.Kit
import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T

// A confirmation in the app's own look, light and dark: the symbol, the question, then the
// destructive action in red and "Cancel". `confirmed` is emitted for the action; either button
// closes the alert.
T.Dialog {
    id: alert

    property string symbol: "trash"
    property string actionText: "Sure"
    property string cancelText: "Cancel"
    signal confirmed()

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    padding: 20
    width: Math.min(340, parent ? parent.width - 48 : 340)

    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.35) }

    background: Rectangle {
        radius: 14
        color: Palette.background
        border.width: 1
        border.color: Palette.faded(Palette.gray, 0.5)
    }

    contentItem: Column {
        spacing: 12
        SystemSymbol {
            anchors.horizontalCenter: parent.horizontalCenter
            name: alert.symbol
            font.pixelSize: 28
            color: Palette.red
        }
        Text {
            width: parent.width
            text: alert.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: Palette.label
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 10
            AlertButton {
                objectName: "cancelButton"
                text: alert.cancelText
                fill: Palette.controlWash
                ink: Palette.label
                onClicked: alert.close()
            }
            AlertButton {
                objectName: "destructiveButton"
                text: alert.actionText
                fill: Palette.red
                ink: "white"
                onClicked: { alert.confirmed(); alert.close() }
            }
        }
    }

    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 } }
    exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 120 } }

    component AlertButton: SqueezeButtonStyle {
        id: button
        property color fill
        property color ink
        contentItem: Text {
            text: button.text
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: 14
            font.weight: Font.Medium
            color: button.ink
        }
        background: Rectangle {
            implicitWidth: 120
            implicitHeight: 34
            radius: 17
            color: button.fill
        }
    }
}
