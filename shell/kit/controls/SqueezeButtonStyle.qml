import Tovik.Kit
import QtQuick
import QtQuick.Templates as T

// The app's button (a control with the button style built in): the label (contentItem and background alike) drawn unchanged, shrinking
// to 0.95 about its centre while pressed and springing back on release. The scale is a drawing
// effect only, so the button's layout size never changes. No padding, hover or colour of its own.
// Reached by Tab, it shows a ring around its label.
T.AbstractButton {
    id: control

    padding: 0
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    scale: control.down ? 0.95 : 1.0
    Behavior on scale { SpringMotion { response: 0.3; dampingFraction: 0.6 } }

    HoverHandler { cursorShape: control.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor }

    // The keyboard's focus: drawn whenever the button has it from the keyboard.
    Rectangle {
        objectName: "focusRing"
        anchors.fill: parent
        anchors.margins: -3
        radius: Math.min(width, height) / 2
        color: "transparent"
        border.width: 2
        border.color: Theme.faded(Theme.primary, 0.8)
        visible: control.visualFocus
    }
}
