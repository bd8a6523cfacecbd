import Tovik.Kit
import Tovik.Chat
import QtQuick
import Qt5Compat.GraphicalEffects

// A frosted capsule button: a gradient by style under a translucent layer, a gradient rim, a
// soft glow and a band of light that sweeps across it again and again. It grows a little under
// the pointer; its label (always lower case) shrinks while pressed.
SqueezeButtonStyle {
    id: button

    property string title
    property int style: LiquidGlassLook.Primary
    property real shimmerOffset: -100
    readonly property var fill: LiquidGlassLook.fillColors(style, hovered, Palette.dark)
    readonly property var rim: LiquidGlassLook.rimColors(style, hovered, Palette.dark)

    Accessible.name: title
    // The whole button grows on hover; only the label shrinks while pressed.
    scale: 1.0
    NumberAnimation on shimmerOffset { from: -100; to: 200; duration: 2500; loops: Animation.Infinite; running: button.visible }

    background: Item {
        scale: LiquidGlassLook.scale(button.hovered)
        Behavior on scale { SpringMotion { response: 0.4; dampingFraction: 0.8 } }

        DropShadow {
            anchors.fill: capsule
            source: capsule
            verticalOffset: LiquidGlassLook.glowOffset(button.hovered)
            radius: LiquidGlassLook.glowRadius(button.hovered)
            samples: 25
            color: LiquidGlassLook.glowColor(button.style)
        }
        Rectangle {
            id: capsule
            anchors.fill: parent
            radius: height / 2
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: button.fill[0] }
                GradientStop { position: 0.5; color: button.fill[1] }
                GradientStop { position: 1; color: button.fill[2] }
            }
        }
        Rectangle {
            // The translucent layer that frosts the gradient.
            anchors.fill: parent
            radius: height / 2
            color: Palette.dark ? Qt.rgba(1, 1, 1, 0.04) : Qt.rgba(1, 1, 1, 0.12)
        }
        Item {
            id: bandClip
            anchors.fill: parent
            layer.enabled: true
            layer.effect: OpacityMask { maskSource: Rectangle { width: bandClip.width; height: bandClip.height; radius: height / 2 } }
            Rectangle {
                width: parent.width
                height: parent.height
                x: button.shimmerOffset
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: "transparent" }
                    GradientStop { position: 0.5; color: Qt.rgba(1, 1, 1, LiquidGlassLook.bandOpacity(button.hovered)) }
                    GradientStop { position: 1; color: "transparent" }
                }
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: "transparent"
            border.width: 1
            border.color: button.rim[0]
        }
    }

    contentItem: Item {
        implicitWidth: label.implicitWidth + 40
        implicitHeight: label.implicitHeight + 20
        scale: button.down ? 0.95 : 1.0
        Behavior on scale { SpringMotion { response: 0.3; dampingFraction: 0.6 } }
        Text {
            id: label
            anchors.centerIn: parent
            text: button.title.toLowerCase()
            textFormat: Text.PlainText
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: LiquidGlassLook.labelColor(button.style, Palette.dark)
        }
    }
}
