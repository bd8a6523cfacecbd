import Tovik.Kit
import QtQuick

// The parameter sheet's slider: a rounded track, a progress bar and a round knob that the user
// drags; the knob's offset maps linearly onto [from, to] (SliderGeometry).
//
// Interface:
//   value  (real)  the bound value; read to place the knob when the slider's size changes
//   color  (color) track at opacity 0.2, progress bar and knob ring at 0.6
//   from, to (real) the closed range
//   signal valueEdited(real value): every value the knob writes while it is dragged; the owner
//          stores it (and may feed it back into `value`)
// A value set from outside does not move the knob until the next size change. The slider takes
// the whole size it is given (the parameter sheet makes it 20 high).
Item {
    id: slider

    property real value: 0
    property color color: Theme.gray
    property real from: 0
    property real to: 1
    signal valueEdited(real value)

    // The knob's offset when the last drag ended, and its current offset (the progress length).
    property real lastWidth: 0
    property real progressWidth: 0

    readonly property real travel: SliderGeometry.travel(width, height)
    readonly property bool usable: SliderGeometry.isUsable(width, height, from, to)

    function placeKnob() {
        if (!usable)
            return
        progressWidth = SliderGeometry.offsetForValue(value, travel, from, to)
        lastWidth = progressWidth
    }
    onWidthChanged: placeKnob()
    onHeightChanged: placeKnob()
    Component.onCompleted: placeKnob()

    Rectangle {
        id: track
        objectName: "sliderTrack"
        x: slider.height / 2
        width: Math.max(0, slider.travel)
        height: slider.height / 4
        y: (slider.height - height) / 2
        radius: slider.height / 8
        color: Theme.faded(slider.color, 0.2)
    }

    Rectangle {
        id: progress
        objectName: "sliderProgress"
        x: slider.height / 2
        width: slider.progressWidth
        height: slider.height / 4
        y: (slider.height - height) / 2
        radius: slider.height / 8
        color: Theme.faded(slider.color, 0.6)
    }

    Item {
        id: knob
        objectName: "sliderKnob"
        x: slider.progressWidth
        width: slider.height
        height: slider.height

        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: Theme.thumb
        }
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: "transparent"
            border.width: 3
            border.color: Theme.faded(slider.color, 0.6)
        }

        // The drag starts after 10 points of movement; its translation is measured from the
        // press point in scene coordinates, so the moving knob does not skew it.
        MouseArea {
            id: drag
            anchors.fill: parent
            preventStealing: true
            property point pressScene
            property bool dragging: false

            onPressed: (mouse) => {
                pressScene = mapToItem(null, mouse.x, mouse.y)
                dragging = false
            }
            onPositionChanged: (mouse) => {
                const scene = mapToItem(null, mouse.x, mouse.y)
                const dx = scene.x - pressScene.x
                const dy = scene.y - pressScene.y
                if (!dragging && Math.sqrt(dx * dx + dy * dy) < 10)
                    return
                dragging = true
                if (!slider.usable)
                    return
                slider.progressWidth = SliderGeometry.dragOffset(slider.lastWidth, dx, slider.travel)
                slider.valueEdited(SliderGeometry.valueForOffset(slider.progressWidth, slider.travel,
                                                                 slider.from, slider.to))
            }
            onReleased: finish()
            onCanceled: finish()
            function finish() {
                if (dragging)
                    slider.lastWidth = slider.progressWidth
                dragging = false
            }
        }
    }
}
