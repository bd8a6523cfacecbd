import Tovik.Kit
import QtQuick

// The small "Copy code" button of code blocks. A press shows a checkmark and "Copied!" at once,
// then emits `copyRequested` (the caller copies), and the normal look comes back two seconds
// after that press.
SqueezeButtonStyle {
    id: button

    signal copyRequested()

    readonly property bool isCopied: confirmation.isCopied

    CopyConfirmation { id: confirmation }

    onClicked: {
        confirmation.press()
        button.copyRequested()
    }

    readonly property string labelText: isCopied ? qsTr("Copied!") : qsTr("Copy code")

    Accessible.name: labelText

    contentItem: Row {
        spacing: 4

        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 14
            height: 14
            radius: 4
            // The regular material: a translucent wash of the text colour.
            color: Theme.controlWash

            // "doc" (a single page) until copied, then "checkmark".
            SystemSymbol {
                anchors.centerIn: parent
                name: button.isCopied ? "checkmark" : "doc"
                font.pixelSize: 11
                color: Theme.secondaryLabel
            }
        }

        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: button.labelText
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: Theme.secondaryLabel
        }
    }

    // The look changes with a short linear fade, both ways.
    NumberAnimation {
        id: fade
        target: button.contentItem
        property: "opacity"
        from: 0.4
        to: 1
        duration: 100
        easing.type: Easing.Linear
    }

    onIsCopiedChanged: fade.restart()
}
