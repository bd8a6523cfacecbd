import QtQuick

// Lays over a Flickable that only scrolls one way: the wheel scrolls it while it can move that
// way; a turn it cannot use scrolls `fallback` (when given and able to move), and any other turn
// goes on to the list around it. A MouseArea, since it can let a wheel event pass on (a
// WheelHandler keeps every one it sees); presses reach what is below.
MouseArea {
    id: area

    property Flickable flickable
    property Flickable fallback: null
    // Qt.Horizontal: a sideways turn (or Shift with the wheel) scrolls; Qt.Vertical: an up or
    // down turn scrolls, at half its angle.
    property int orientation: Qt.Vertical

    // The wheel moved `flickable` (not the fallback).
    signal scrolled()

    acceptedButtons: Qt.NoButton

    // Moves the flickable by the turn; false when it cannot move that way.
    function scroll(target, sideways, delta) {
        if (!target)
            return false
        // A list's content may begin elsewhere than at 0 (its origin).
        const position = sideways ? target.contentX : target.contentY
        const origin = sideways ? target.originX : target.originY
        const limit = origin + (sideways ? Math.max(0, target.contentWidth - target.width)
                                         : Math.max(0, target.contentHeight - target.height))
        const next = Math.max(origin, Math.min(limit, position - delta))
        if (next === position)
            return false
        if (sideways)
            target.contentX = next
        else
            target.contentY = next
        return true
    }

    onWheel: (wheel) => {
        const sideways = orientation === Qt.Horizontal
        const delta = sideways ? (wheel.angleDelta.x !== 0 ? wheel.angleDelta.x
                                  : (wheel.modifiers & Qt.ShiftModifier) ? wheel.angleDelta.y : 0)
                               : wheel.angleDelta.y / 2
        if (scroll(flickable, sideways, delta)) {
            wheel.accepted = true
            scrolled()
        } else {
            wheel.accepted = scroll(fallback, sideways, delta)
        }
    }
}
