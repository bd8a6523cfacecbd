import Tovik.Kit
import QtQuick
import Qt5Compat.GraphicalEffects

// One notice: the style's symbol in its colour, then the message, on the "Primary" colour with
// 8-point rounded corners and a soft shadow. The message is shown as written (plain text).
Item {
    id: view

    property var toast

    // The one lookup from a style to its symbol and colour.
    readonly property var toastStyleAppearance: ({
        0: { symbol: "exclamationmark.circle.fill", color: Palette.pink },
        1: { symbol: "exclamationmark.triangle.fill", color: Palette.yellow },
        2: { symbol: "checkmark.circle.fill", color: Palette.green },
        3: { symbol: "info.circle.fill", color: Palette.cyan }
    })
    readonly property var look: toast ? toastStyleAppearance[toast.type] : toastStyleAppearance[3]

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

    Rectangle {
        id: card
        anchors.fill: parent
        radius: 8
        color: Palette.primary
    }

    Row {
        id: row
        x: 12
        y: 8
        spacing: 8
        SystemSymbol {
            name: view.look.symbol
            color: view.look.color
            font.pixelSize: 14
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: view.toast ? view.toast.message : ""
            textFormat: Text.PlainText
            color: Palette.whiteText
            font.pixelSize: 12
            font.weight: Font.Medium
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
