import Tovik.Kit
import QtQuick

// The small "Copy code" button of code blocks. The caller supplies `copy` (a function without
// arguments); a press shows a checkmark and "Copied!" at once, runs `copy`, and the normal look
// comes back two seconds after that press.
SqueezeButtonStyle {
    id: button

    property var copy: null
    readonly property bool isCopied: confirmation.isCopied

    CopyConfirmation { id: confirmation }

    onClicked: {
        confirmation.press()
        if (typeof button.copy === "function")
            button.copy()
    }

    Accessible.name: label.text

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
            id: label
            anchors.verticalCenter: parent.verticalCenter
            text: button.isCopied ? qsTr("Copied!") : qsTr("Copy code")
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: Theme.secondaryLabel
        }

        // The look changes with a short linear fade, both ways.
        NumberAnimation on opacity {
            id: fade
            running: false
            from: 0.4
            to: 1
            duration: 100
            easing.type: Easing.Linear
        }
    }

    onIsCopiedChanged: fade.restart()
}
