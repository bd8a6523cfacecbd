import Tovik.Kit
import QtQuick

// A spring animation given as response (seconds) and damping fraction; every spring of the app
// goes through here so the mapping to Qt Quick's spring lives in SpringCurve alone.
SpringAnimation {
    property real response: 0.3
    property real dampingFraction: 0.8
    spring: SpringCurve.stiffness(response)
    damping: SpringCurve.damping(response, dampingFraction)
    mass: 1
    epsilon: 0.0005
}
