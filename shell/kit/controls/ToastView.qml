import Tovik.Kit
import QtQuick
import Qt5Compat.GraphicalEffects

// One notice: the style's symbol in its colour, then the message, on the "Primary" colour with
// 8-point rounded corners and a soft shadow. The message is shown as written (plain text) and
// wraps to stay within `maximumWidth`.
Item {
    id: view

    property var toast
    property real maximumWidth: Infinity

    readonly property int style: toast ? toast.type : 3
    readonly property real textRoom: Math.max(40, maximumWidth - 12 - 16 - symbol.width - row.spacing)

    implicitWidth: row.implicitWidth + 12 + 16
    implicitHeight: row.implicitHeight + 8 + 8

    // The shadow sits beside the card so a renderer without effects only loses the shadow.
    RectangularGlow {
        anchors.fill: card
        glowRadius: 4
        spread: 0
        cornerRadius: card.radius + glowRadius
        color: Qt.rgba(0, 0, 0, 0.33)
    }

    // The message's width on one line, to size a short notice narrow.
    TextMetrics {
        id: naturalWidth
        text: view.toast ? view.toast.message : ""
        font: message.font
    }

    Rectangle {
        id: card
        anchors.fill: parent
        radius: 8
        color: Theme.primary
    }

    Row {
        id: row
        x: 12
        y: 8
        spacing: 8
        SystemSymbol {
            id: symbol
            name: ToastStyleAppearance.symbol(view.style)
            color: ToastStyleAppearance.color(view.style, Theme.dark)
            font.pixelSize: 14
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            id: message
            width: Math.min(Math.ceil(naturalWidth.advanceWidth) + 1, view.textRoom)
            text: view.toast ? view.toast.message : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.whiteText
            font.pixelSize: 12
            font.weight: Font.Medium
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
