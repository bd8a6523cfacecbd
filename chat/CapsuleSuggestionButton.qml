import Tovik.Kit
import QtQuick
import Qt5Compat.GraphicalEffects

// A suggestion capsule: a symbol and a one-line title on frosted orange glass. It fades in and
// rises 15 points after its delay, and brightens and grows a little under the pointer.
SqueezeButtonStyle {
    id: capsule

    property string title
    property string symbol
    property real animationDelay: 0
    property bool isVisible: false
    property real buttonScale: hovered ? 1.05 : 1.0

    Accessible.name: title
    opacity: isVisible ? 1 : 0
    transform: Translate { y: capsule.isVisible ? 0 : 15; Behavior on y { NumberAnimation { duration: 300; easing.type: Easing.OutQuad } } }
    Behavior on opacity { NumberAnimation { duration: 300; easing.type: Easing.OutQuad } }
    Behavior on buttonScale { NumberAnimation { duration: 200; easing.type: Easing.OutQuad } }

    Timer {
        interval: Math.round(capsule.animationDelay * 1000)
        running: true
        onTriggered: capsule.isVisible = true
    }

    background: Item {
        scale: capsule.buttonScale
        // Cached: blurred again only when the capsule's look changes, not on every frame.
        DropShadow {
            anchors.fill: shape
            source: shape
            cached: true
            verticalOffset: capsule.hovered ? 4 : 2
            radius: capsule.hovered ? 12 : 6
            samples: 25
            color: Qt.rgba(1.0, 0.58, 0.0, capsule.hovered ? 0.12 : 0.06)
        }
        Rectangle {
            id: shape
            anchors.fill: parent
            radius: height / 2
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: Palette.faded(Palette.brandOrangeDeep, capsule.hovered ? 0.2 : 0.12) }
                GradientStop { position: 0.5; color: Palette.faded(Palette.brandOrange, capsule.hovered ? 0.15 : 0.08) }
                GradientStop { position: 1; color: Palette.faded(Palette.brandOrangeDeep, capsule.hovered ? 0.1 : 0.06) }
            }
            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                color: Palette.dark ? Qt.rgba(1, 1, 1, 0.04) : Qt.rgba(1, 1, 1, 0.35)
                border.width: 0.8
                border.color: Qt.rgba(1, 1, 1, capsule.hovered ? 0.6 : 0.3)
            }
        }
    }

    contentItem: Item {
        implicitWidth: symbol.implicitWidth + 8 + Math.ceil(titleMetrics.advanceWidth) + 32
        implicitHeight: Math.max(symbol.implicitHeight, titleText.implicitHeight) + 20
        scale: capsule.buttonScale
        SystemSymbol {
            id: symbol
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            name: capsule.symbol
            font.pixelSize: 15
            color: Qt.rgba(Palette.label.r, Palette.label.g, Palette.label.b, 0.8)
        }
        Text {
            id: titleText
            x: symbol.x + symbol.implicitWidth + 8
            width: Math.max(0, parent.width - x - 16)
            anchors.verticalCenter: parent.verticalCenter
            text: capsule.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 12
            color: Palette.label
        }
        TextMetrics { id: titleMetrics; font: titleText.font; text: capsule.title }
    }
}
