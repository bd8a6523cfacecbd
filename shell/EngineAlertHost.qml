import Tovik.Kit
import QtQuick
import Tovik.Shell

// Shows the engine's alerts (the Full Disk Access alert and the others the run orchestrator
// asks for) over the window, one at a time, in the app's alert look, and hands the choice back.
AlertDialog {
    id: host
    objectName: "engineAlert"

    readonly property var presenter: DesktopAlertPresenter

    title: presenter.messageText
    informativeText: presenter.informativeText
    symbol: presenter.symbol
    symbolDescription: presenter.symbolDescription
    symbolColor: presenter.style === "critical" ? Theme.red
               : presenter.style === "warning" ? Theme.yellow : Theme.primary
    buttons: presenter.buttons
    // The first button is the default one: it has the focus, so Return presses it.
    initialFocusIndex: 0

    // Opens for the alert in front; closes when the alert was answered elsewhere.
    function showNext() {
        if (host.presenter.hasAlert && !host.visible)
            host.open()
        else if (!host.presenter.hasAlert && host.visible && !host.hasChosen)
            host.close()
    }
    Connections {
        target: host.presenter
        function onCurrentChanged() { host.showNext() }
    }
    Component.onCompleted: showNext()
    onChosen: (index) => host.presenter.answer(index)
    // The next alert waits until this one has gone.
    onClosed: showNextSoon.restart()
    Timer {
        id: showNextSoon
        interval: 0
        onTriggered: host.showNext()
    }
}
