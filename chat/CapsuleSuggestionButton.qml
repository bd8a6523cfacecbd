import Tovik.Kit
import QtQuick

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

    // 0 to 1: how far the hover look has come (ease-in-out over 0.15 s).
    property real hoverLevel: hovered ? 1 : 0
    Behavior on hoverLevel { NumberAnimation { duration: 150; easing.type: Easing.InOutQuad } }
    function lerp(rest, hover) { return rest + (hover - rest) * hoverLevel }
    // What lies behind the capsule, frosted by its material (an item that does not contain it).
    property Item behind: null

    // The two shadows beside the capsule; over them the frosted material washed with the diagonal
    // orange gradient (over the material, whose blur is opaque), and the diagonal white hairline.
    background: Item {
        scale: capsule.buttonScale
        // Drawn into one texture, with room for the shadows, so a frame that changes nothing of
        // the capsule (a blinking cursor elsewhere) draws it again without its effects.
        Item {
            anchors.fill: parent
            anchors.margins: -20
            layer.enabled: capsule.visible
            Item {
                anchors.fill: parent
                anchors.margins: 20
                ShadowStack {
                    objectName: "capsuleShadows"
                    anchors.fill: parent
                    radius: height / 2
                    firstColor: Theme.faded(Theme.brandOrangeBackground, capsule.lerp(0.2, 0.4))
                    firstBlur: capsule.lerp(6, 12)
                    firstOffsetY: capsule.lerp(2, 4)
                    secondColor: Qt.rgba(0, 0, 0, 0.1)
                    secondBlur: 8
                    secondOffsetY: 2
                }
                FrostedMaterial {
                    objectName: "capsuleMaterial"
                    anchors.fill: parent
                    radius: height / 2
                    behind: capsule.behind
                }
                GradientStroke {
                    objectName: "capsuleFill"
                    anchors.fill: parent
                    radius: height / 2
                    lineWidth: 0
                    colors: [Theme.faded(Theme.brandOrangeDeep, capsule.lerp(0.12, 0.2)),
                             Theme.faded(Theme.brandOrange, capsule.lerp(0.08, 0.15)),
                             Theme.faded(Theme.brandOrangeDeep, capsule.lerp(0.06, 0.1))]
                }
                GradientStroke {
                    objectName: "capsuleStroke"
                    anchors.fill: parent
                    radius: height / 2
                    lineWidth: 0.8
                    colors: [Qt.rgba(1, 1, 1, capsule.lerp(0.3, 0.6)), Qt.rgba(1, 1, 1, capsule.lerp(0.1, 0.2)), "transparent"]
                }
            }
        }
    }

    contentItem: capsuleContent

    Item {
        id: capsuleContent
        implicitWidth: symbol.implicitWidth + 8 + Math.ceil(titleMetrics.advanceWidth) + 32
        implicitHeight: Math.max(symbol.implicitHeight, titleText.implicitHeight) + 20
        scale: capsule.buttonScale
        SystemSymbol {
            id: symbol
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            name: capsule.symbol
            font.pixelSize: 15
            color: Qt.rgba(Theme.label.r, Theme.label.g, Theme.label.b, 0.8)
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
            color: Theme.label
        }
        TextMetrics { id: titleMetrics; font: titleText.font; text: capsule.title }
    }
}
