import Tovik.Kit
import Tovik.Chat
import QtQuick

// A frosted capsule button: a gradient by style under a translucent layer, a gradient rim, a
// soft glow and a band of light that sweeps across it again and again. It grows a little under
// the pointer; its label (always lower case) shrinks while pressed.
SqueezeButtonStyle {
    id: button

    property string title
    property int style: LiquidGlassLook.Primary
    // What lies behind the button, frosted by its material (an item that does not contain it).
    property Item behind: null
    property real shimmerOffset  // driven by the sweep below
    // 0 while the pointer is away, 1 while it hovers; every hover look follows it on one spring.
    property real hover: hovered ? 1 : 0
    Behavior on hover { SpringMotion { response: 0.4; dampingFraction: 0.8 } }
    readonly property var fill: LiquidGlassLook.fillColors(style, hover, Theme.dark)
    readonly property var rim: LiquidGlassLook.rimColors(style, hover, Theme.dark)

    Accessible.name: title
    // The whole button, label and capsule, grows on hover; only the label shrinks while pressed.
    scale: LiquidGlassLook.scale(hover)
    NumberAnimation on shimmerOffset { from: -100; to: 200; duration: 2500; loops: Animation.Infinite; running: button.visible }

    background: Item {

        // Under the capsule: the glow, and under it a faint black shadow.
        ShadowStack {
            anchors.fill: parent
            radius: height / 2
            firstColor: LiquidGlassLook.glowColor(button.style)
            firstBlur: LiquidGlassLook.glowRadius(button.hover)
            firstOffsetY: LiquidGlassLook.glowOffset(button.hover)
            secondColor: Qt.rgba(0, 0, 0, 0.1)
            secondBlur: 8
            secondOffsetY: 2
        }
        // The frosted material and the style's gradient (over the material, whose blur is
        // opaque, so the gradient shows as through frosted glass).
        FrostedMaterial {
            anchors.fill: parent
            radius: height / 2
            behind: button.behind
        }
        GradientStroke {
            anchors.fill: parent
            radius: height / 2
            lineWidth: 0
            colors: button.fill
        }
        Item {
            anchors.fill: parent
            layer.enabled: true
            layer.effect: CapsuleMask {}
            Rectangle {
                width: parent.width
                height: parent.height
                x: button.shimmerOffset
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: "transparent" }
                    GradientStop { position: 0.5; color: Qt.rgba(1, 1, 1, LiquidGlassLook.bandOpacity(button.hover)) }
                    GradientStop { position: 1; color: "transparent" }
                }
            }
        }
        GradientStroke {
            objectName: "rim"
            anchors.fill: parent
            radius: height / 2
            lineWidth: 1
            colors: button.rim
        }
    }

    contentItem: Text {
        leftPadding: 20
        rightPadding: 20
        topPadding: 10
        bottomPadding: 10
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        scale: button.down ? 0.95 : 1.0
        Behavior on scale { SpringMotion { response: 0.3; dampingFraction: 0.6 } }
        text: button.title.toLowerCase()
        textFormat: Text.PlainText
        font.pixelSize: 14
        font.weight: Font.DemiBold
        color: LiquidGlassLook.labelColor(button.style, Theme.dark)
    }
}
