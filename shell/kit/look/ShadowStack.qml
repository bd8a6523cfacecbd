import Tovik.Kit
import QtQuick
import Qt5Compat.GraphicalEffects

// Two soft shadows of a rounded rectangle (or capsule), each with its own colour, blur radius
// and offset; the second lies under the first. The item is the shape that casts them: lay it
// under the content, beside it, at the content's place. The shadows exist only while the item
// is visible; without effects they are simply not drawn.
Item {
    id: stack

    property real radius: 0
    property color firstColor: "transparent"
    property real firstBlur: 0
    property real firstOffsetX: 0
    property real firstOffsetY: 0
    property color secondColor: "transparent"
    property real secondBlur: 0
    property real secondOffsetX: 0
    property real secondOffsetY: 0

    readonly property bool casts: visible && width > 0 && height > 0

    // Qt 6.4's Loader cannot create bound components (pragma ComponentBehavior: Bound), so
    // this file's components read its ids through their context, which qmllint calls unqualified.
    // qmllint disable unqualified
    Loader {
        objectName: "secondShadow"
        active: stack.casts && stack.secondColor.a > 0
        anchors.fill: parent
        sourceComponent: Shadow { color: stack.secondColor; blur: stack.secondBlur; x: stack.secondOffsetX; y: stack.secondOffsetY }
    }
    Loader {
        objectName: "firstShadow"
        active: stack.casts && stack.firstColor.a > 0
        anchors.fill: parent
        sourceComponent: Shadow { color: stack.firstColor; blur: stack.firstBlur; x: stack.firstOffsetX; y: stack.firstOffsetY }
    }

    // The shape's soft shadow: a glow of the rounded rectangle that fades out over `blur`.
    component Shadow: RectangularGlow {
        property real blur: 0
        width: stack.width
        height: stack.height
        glowRadius: Math.max(0.5, blur)
        spread: 0
        cornerRadius: Math.min(stack.radius, Math.min(width, height) / 2) + glowRadius
    }
    // qmllint enable unqualified
}
