import Tovik.Kit
import QtQuick

// Shows the toast held in `target`'s property `property` over its parent, at the top edge,
// 16 points down, and removes it when its time is up (the timing is ToastModifier's). Changes
// slide in from and out to the top with the toast spring.
Item {
    id: host

    property alias target: binding.target
    property alias property: binding.property
    readonly property alias hasPendingDismissal: binding.hasPendingDismissal
    readonly property var toast: target && property ? target[property] : null
    readonly property bool showing: toast !== null && toast !== undefined

    anchors.fill: parent

    ToastBinding { id: binding }

    // The last toast stays drawn while it slides out. A toast the owner already holds when the
    // host is created is drawn too (it just gets no dismissal).
    property var shownToast: null
    // (`showing` may not have followed `toast` yet when this runs: test the toast itself.)
    function hasToast(value) { return value !== null && value !== undefined }
    onToastChanged: if (hasToast(toast)) shownToast = toast
    Component.onCompleted: if (hasToast(toast)) shownToast = toast

    ToastView {
        id: view
        toast: host.shownToast
        // Long notices wrap inside the window, 16 from its edges.
        maximumWidth: host.width - 32
        anchors.horizontalCenter: parent.horizontalCenter
        visible: host.shownToast !== null
        y: host.showing ? 16 : -height - 16
        opacity: host.showing ? 1 : 0
        Behavior on y { SpringMotion { response: 0.25; dampingFraction: 0.825 } }
        Behavior on opacity { NumberAnimation { duration: 200 } }
    }
}
