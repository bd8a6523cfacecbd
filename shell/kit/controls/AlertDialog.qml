import Tovik.Kit
import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T

// A modal alert in the app's own look, light and dark: a panel of its own (the app's background,
// a thin border) over the dimmed window, with a symbol, the title, an optional explanation and
// its buttons. Each entry of `buttons` is {text, kind}; kind "destructive" is drawn red,
// "default" in the app's colour, anything else plain.
//
// Keys: Tab moves between the buttons, Return or Enter presses the button that has the focus
// (drawn with the button's focus ring), Escape closes the alert without a choice. `chosen(index)` is emitted
// once per opening: the pressed button's index, or -1 when it closed any other way.
T.Dialog {
    id: alert

    property string symbol: ""
    property color symbolColor: Theme.primary
    // What the symbol shows, for screen readers.
    property string symbolDescription: ""
    property string informativeText: ""
    property var buttons: []
    // The button that has the focus when the alert opens.
    property int initialFocusIndex: 0
    signal chosen(int index)

    property bool hasChosen: false

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape
    padding: 20
    width: Math.min(360, parent ? parent.width - 48 : 360)
    // A template dialog has no size of its own: without this the panel would be 0 high and
    // the content would be drawn straight over the window.
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding

    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.35) }

    background: Rectangle {
        objectName: "alertPanel"
        radius: 14
        color: Theme.background
        border.width: 1
        border.color: Theme.faded(Theme.gray, 0.5)
    }

    function choose(index) {
        if (alert.hasChosen)
            return
        alert.hasChosen = true
        alert.chosen(index)
        alert.close()
    }

    onAboutToShow: hasChosen = false
    // The button that has the focus when the alert opens.
    readonly property int focusedButtonIndex: Math.max(0, Math.min(initialFocusIndex, buttons.length - 1))
    // Two buttons side by side; more stack, each as wide as the panel.
    readonly property bool stacksButtons: buttons.length > 2
    onClosed: if (!hasChosen) { hasChosen = true; chosen(-1) }

    contentItem: Column {
        spacing: 12
        // Qt 6.4's Loader cannot create bound components (pragma ComponentBehavior: Bound), so
        // this file's components read its ids through their context, which qmllint calls unqualified.
        // qmllint disable unqualified
        Loader {
            active: alert.symbol.length > 0
            visible: active
            anchors.horizontalCenter: parent.horizontalCenter
            sourceComponent: SystemSymbol {
                name: alert.symbol
                Accessible.name: alert.symbolDescription
                font.pixelSize: 28
                color: alert.symbolColor
            }
        }
        // qmllint enable unqualified
        Text {
            objectName: "alertTitle"
            width: parent.width
            text: alert.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: Theme.label
        }
        Text {
            objectName: "alertInformativeText"
            visible: text.length > 0
            width: parent.width
            text: alert.informativeText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 13
            lineHeight: 1.1
            color: Theme.secondaryLabel
        }
        // Two buttons side by side; more stack, each as wide as the panel.
        Grid {
            anchors.horizontalCenter: parent.horizontalCenter
            columns: alert.stacksButtons ? 1 : Math.max(1, alert.buttons.length)
            spacing: alert.stacksButtons ? 8 : 10
            // qmllint disable unqualified
            Repeater {
                model: alert.buttons
                AlertButton {
                    required property var modelData
                    required property int index
                    objectName: modelData.kind === "destructive" ? "destructiveButton"
                              : modelData.kind === "cancel" ? "cancelButton" : "alertButton" + index
                    text: modelData.text
                    kind: modelData.kind || ""
                    width: alert.stacksButtons ? alert.availableWidth : implicitWidth
                    takesFocusOnOpen: index === alert.focusedButtonIndex
                    onClicked: alert.choose(index)
                }
            }
            // qmllint enable unqualified
        }
    }

    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 } }
    exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 120 } }

    component AlertButton: SqueezeButtonStyle {
        id: button
        property string kind
        property bool takesFocusOnOpen: false
        // qmllint disable unqualified
        Connections {
            target: alert
            function onOpened() {
                if (button.takesFocusOnOpen)
                    button.forceActiveFocus(Qt.TabFocusReason)
            }
        }
        // qmllint enable unqualified
        readonly property color fill: kind === "destructive" ? Theme.red
                                    : kind === "default" ? Theme.primary : Theme.controlWash
        readonly property color ink: kind === "destructive" ? "white" : kind === "default" ? Theme.whiteText : Theme.label
        focusPolicy: Qt.StrongFocus
        Accessible.name: text
        Keys.onReturnPressed: (event) => { event.accepted = true; button.clicked() }
        Keys.onEnterPressed: (event) => { event.accepted = true; button.clicked() }
        contentItem: Text {
            text: button.text
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: 14
            font.weight: Font.Medium
            color: button.ink
        }
        background: Rectangle {
            implicitWidth: 130
            implicitHeight: 34
            radius: 17
            color: button.fill
        }
    }
}
