import Tovik.Kit
import Tovik.Chat
import QtQuick
import Qt5Compat.GraphicalEffects

// The graphical effects of the chat screen, each drawn once, small, one a frame, unseen under
// the opaque launch screen. The first drawing of an effect builds its shader programs, which on
// a software renderer takes tens to hundreds of milliseconds each (more with an empty shader
// cache); drawn one a frame here, they no longer all fall into the one frame that first draws
// the chat screen. `done` once the last one has been drawn.
Item {
    id: rehearsal

    property int step: 0
    readonly property bool done: step >= effects.length

    // Qt 6.4's Loader cannot create bound components, so the materials read the backdrop through
    // their context, which qmllint calls unqualified.
    // qmllint disable unqualified
    readonly property list<Component> effects: [
        Component {
            ShadowStack {
                radius: 12
                firstColor: Qt.rgba(0, 0, 0, 0.1)
                firstBlur: 12
                secondColor: Qt.rgba(0, 0, 0, 0.1)
                secondBlur: 8
            }
        },
        Component { FrostedMaterial { behind: backdrop; radius: 12 } },
        Component { FrostedMaterial { behind: backdrop } },
        Component { GradientStroke { radius: 12; colors: ["white", "transparent"] } },
        Component { GradientStroke { radius: 12; lineWidth: 0; colors: ["white", "orange", "transparent"] } },
        Component {
            RadialGradient {
                gradient: Gradient {
                    GradientStop { position: 0; color: "white" }
                    GradientStop { position: 0.5; color: "transparent" }
                }
            }
        },
        Component {
            Item {
                layer.enabled: true
                layer.effect: CapsuleMask {}
                Rectangle {
                    anchors.fill: parent
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: "transparent" }
                        GradientStop { position: 1; color: "white" }
                    }
                }
            }
        }
    ]
    // qmllint enable unqualified

    Rectangle {
        id: backdrop
        width: 48
        height: 24
        color: "gray"
    }
    Loader {
        y: 24
        width: 48
        height: 24
        sourceComponent: rehearsal.done ? null : rehearsal.effects[rehearsal.step]
    }
    // The next effect once a frame has been swapped with this one (a frame under way when it
    // came may have missed it: it then shares the next one's frame).
    Connections {
        target: rehearsal.Window.window
        enabled: !rehearsal.done
        function onFrameSwapped() { rehearsal.step += 1 }
    }
}
