import Tovik.Kit
import QtQuick
import QtQuick.Shapes

// The activity indicator: a faint full ring and a quarter arc of the theme colour that turns
// one full turn every 0.6 s without end, from the moment it is shown. It sizes itself to the
// area it is given. Built with isLoading false it turns clockwise, with true the other way.
Item {
    id: indicator

    property bool isLoading: false
    property color themeColor: Theme.primary

    readonly property real lineWidth: LoadingIndicatorGeometry.lineWidth(width, height)
    readonly property real diameter: LoadingIndicatorGeometry.diameter(width, height)

    implicitWidth: 40
    implicitHeight: 40

    Shape {
        id: ring
        width: indicator.diameter
        height: indicator.diameter
        anchors.centerIn: parent
        visible: indicator.diameter > 0
        ShapePath {
            strokeColor: Qt.rgba(indicator.themeColor.r, indicator.themeColor.g, indicator.themeColor.b,
                                 0.3 * indicator.themeColor.a)
            strokeWidth: indicator.lineWidth
            fillColor: "transparent"
            capStyle: ShapePath.FlatCap
            joinStyle: ShapePath.MiterJoin
            miterLimit: 10
            PathAngleArc {
                centerX: ring.width / 2; centerY: ring.height / 2
                radiusX: ring.width / 2; radiusY: ring.height / 2
                startAngle: 0; sweepAngle: 360
            }
        }
    }

    Shape {
        id: arc
        width: indicator.diameter
        height: indicator.diameter
        anchors.centerIn: parent
        visible: indicator.diameter > 0
        // The quarter from the circle's start point (3 o'clock) clockwise.
        ShapePath {
            strokeColor: indicator.themeColor
            strokeWidth: indicator.lineWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.MiterJoin
            miterLimit: 10
            PathAngleArc {
                centerX: arc.width / 2; centerY: arc.height / 2
                radiusX: arc.width / 2; radiusY: arc.height / 2
                startAngle: 0; sweepAngle: 90
            }
        }
        RotationAnimation on rotation {
            id: spin
            running: false
            // A hidden indicator (the launch screen after the launch) must not keep the window
            // drawing frames.
            paused: running && !indicator.visible
            loops: Animation.Infinite
            duration: 600
            direction: RotationAnimation.Numerical
        }
    }

    // The one toggle when the indicator is shown starts the endless turn towards the new value.
    Component.onCompleted: {
        isLoading = !isLoading
        spin.from = isLoading ? 0 : 360
        spin.to = isLoading ? 360 : 0
        spin.running = true
    }
}
