import QtQuick

// Lays over a Flickable that only scrolls one way: the wheel scrolls it while it can move that
// way, and every other turn (one that would not move it, or one the other way) goes on to the
// list around it. A MouseArea, since it can let a wheel event pass on (a WheelHandler keeps every
// one it sees); presses reach what is below.
MouseArea {
    id: area

    property Flickable flickable
    // Qt.Horizontal: a sideways turn (or Shift with the wheel) scrolls; Qt.Vertical: an up or
    // down turn scrolls, at half its angle.
    property int orientation: Qt.Vertical

    acceptedButtons: Qt.NoButton

    onWheel: (wheel) => {
        if (!flickable) {
            wheel.accepted = false
            return
        }
        const sideways = orientation === Qt.Horizontal
        const delta = sideways ? (wheel.angleDelta.x !== 0 ? wheel.angleDelta.x
                                  : (wheel.modifiers & Qt.ShiftModifier) ? wheel.angleDelta.y : 0)
                               : wheel.angleDelta.y / 2
        const position = sideways ? flickable.contentX : flickable.contentY
        const limit = sideways ? Math.max(0, flickable.contentWidth - flickable.width)
                               : Math.max(0, flickable.contentHeight - flickable.height)
        const target = Math.max(0, Math.min(limit, position - delta))
        if (target === position) {
            wheel.accepted = false
            return
        }
        if (sideways)
            flickable.contentX = target
        else
            flickable.contentY = target
    }
}
