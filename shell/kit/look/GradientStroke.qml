import Tovik.Kit
import QtQuick
import QtQuick.Shapes

// A rounded-rectangle (or capsule) outline painted with a linear gradient: a line `lineWidth`
// wide centred on the item's edge (the item is the shape it outlines), the gradient running from
// the top-leading to the bottom-trailing corner through two or three `colors`, evenly spaced.
// It lies over the content it outlines, beside it. A `lineWidth` of 0 fills the whole shape with
// the gradient instead (a diagonal gradient fill).
Item {
    id: stroke

    property real radius: 0
    property real lineWidth: 1
    property var colors: ["transparent", "transparent"]
    readonly property bool threeStops: colors.length > 2

    Shape {
        id: shape
        anchors.fill: parent
        anchors.margins: -stroke.lineWidth / 2
        // Antialiased edges; the layer exists only while the stroke is drawn.
        layer.enabled: stroke.visible
        layer.samples: 4

        ShapePath {
            strokeWidth: -1
            strokeColor: "transparent"
            fillRule: ShapePath.OddEvenFill
            fillGradient: LinearGradient {
                x1: 0; y1: 0
                x2: shape.width; y2: shape.height
                GradientStop { position: 0; color: stroke.colors[0] }
                GradientStop { position: stroke.threeStops ? 0.5 : 1; color: stroke.colors[1] }
                GradientStop { position: 1; color: stroke.colors[stroke.threeStops ? 2 : 1] }
            }
            PathSvg { path: StrokeRing.path(shape.width, shape.height, stroke.radius, stroke.lineWidth) }
        }
    }
}
