import Tovik.Kit
import QtQuick

// A 28-point filled circle with a symbol cut out of it, tinted from "Primary" to "Primary" at
// 0.7, that shrinks while pressed.
SqueezeButtonStyle {
    id: button

    property string symbol

    contentItem: Item {
        implicitWidth: 28
        implicitHeight: 28

        Rectangle {
            anchors.fill: parent
            radius: width / 2
            // Turned a quarter of a half turn back, the circle's top-to-bottom gradient runs from
            // its top-leading to its bottom-trailing corner.
            rotation: -45
            gradient: Gradient {
                GradientStop { position: 0; color: Theme.primary }
                GradientStop { position: 1; color: Theme.faded(Theme.primary, 0.7) }
            }
        }

        SystemSymbol {
            anchors.centerIn: parent
            name: button.symbol
            font.pixelSize: 18
            color: Theme.background
        }
    }
}
