import Tovik.Kit
import Tovik.Chat
import QtQuick
import Qt5Compat.GraphicalEffects

// The approval card over the whole chat screen: a shield, the title, "tovik needs permission",
// the explanation, the command in a terminal-style box when there is one, and "deny" and
// "approve". The screen's state decides what a click does; the card only animates in and out.
Item {
    id: dialog

    property string title
    property string message
    property bool hasCommand: false
    property string command
    property bool decided: false
    property bool isVisible: false
    // The screen behind the card, frosted under the backdrop; it must not contain the dialog.
    property Item behind: null
    readonly property bool shown: isVisible && !decided

    signal approve()
    signal deny()

    anchors.fill: parent
    z: 1000

    Timer {
        interval: 100
        running: true
        onTriggered: dialog.isVisible = true
    }

    // Clicks on the backdrop stay here.
    MouseArea { anchors.fill: parent; hoverEnabled: true }

    // The backdrop: the chat behind it frosted by the ultra-thin material, dimmed with black.
    Item {
        anchors.fill: parent
        opacity: dialog.shown ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }
        Item {
            anchors.fill: parent
            FrostedMaterial {
                objectName: "backdropMaterial"
                anchors.fill: parent
                behind: dialog.behind
            }
            Rectangle {
                anchors.fill: parent
                color: Qt.rgba(0, 0, 0, 0.4)
            }
        }
    }

    Item {
        id: cardArea
        anchors.centerIn: parent
        width: Math.min(360, dialog.width - 32)
        height: content.implicitHeight + 48
        opacity: dialog.shown ? 1 : 0
        scale: dialog.shown ? 1.0 : 0.9
        Behavior on opacity { SpringMotion { response: dialog.decided ? 0.4 : 0.6; dampingFraction: 0.8 } }
        Behavior on scale { SpringMotion { response: dialog.decided ? 0.4 : 0.6; dampingFraction: 0.8 } }

        // The card's background: two shadows under a translucent, frosted rounded rectangle
        // washed with the orange gradient and rimmed in white.
        ShadowStack {
            anchors.fill: parent
            radius: 24
            firstColor: Qt.rgba(0, 0, 0, 0.2)
            firstBlur: 20
            firstOffsetY: 8
            secondColor: Theme.faded(Theme.brandOrangeDeep, 0.1)
            secondBlur: 12
            secondOffsetY: 4
        }
        // Translucent over the frosted backdrop: the card's material needs no blur of its own.
        FrostedMaterial {
            objectName: "cardMaterial"
            anchors.fill: parent
            radius: 24
        }
        GradientStroke {
            anchors.fill: parent
            radius: 24
            lineWidth: 0
            colors: [Theme.faded(Theme.brandOrangeDeep, 0.08), Theme.faded(Theme.brandOrange, 0.05), "transparent"]
        }
        Rectangle {
            anchors.fill: parent
            radius: 24
            color: "transparent"
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.2)
        }

        Column {
            id: content
            x: 24
            y: 24
            width: parent.width - 48
            spacing: 20

            Row {
                width: parent.width
                spacing: 12
                Item {
                    width: 32
                    height: 32
                    anchors.verticalCenter: parent.verticalCenter
                    RadialGradient {
                        anchors.fill: parent
                        gradient: Gradient {
                            GradientStop { position: 0; color: Theme.faded(Theme.orange, 0.3) }
                            GradientStop { position: 0.5; color: "transparent" }
                        }
                    }
                    SystemSymbol {
                        anchors.centerIn: parent
                        name: "exclamationmark.shield"
                        font.pixelSize: 18
                        color: Theme.orange
                    }
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 44
                    spacing: 2
                    Text {
                        objectName: "approvalTitle"
                        width: parent.width
                        text: dialog.title
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 16
                        font.weight: Font.DemiBold
                        color: Theme.label
                    }
                    Text {
                        text: qsTr("tovik needs permission").toLowerCase()
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        font.weight: Font.Medium
                        color: Qt.rgba(Theme.secondaryLabel.r, Theme.secondaryLabel.g, Theme.secondaryLabel.b, 0.8)
                    }
                }
            }

            Text {
                width: parent.width
                text: dialog.message
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 14
                color: Qt.rgba(Theme.label.r, Theme.label.g, Theme.label.b, 0.9)
            }

            Column {
                visible: dialog.hasCommand
                width: parent.width
                spacing: 8
                Text {
                    text: qsTr("command to execute:").toLowerCase()
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    color: Qt.rgba(Theme.secondaryLabel.r, Theme.secondaryLabel.g, Theme.secondaryLabel.b, 0.7)
                }
                Rectangle {
                    width: parent.width
                    height: commandRow.implicitHeight + 16
                    radius: 8
                    color: Qt.rgba(0, 0, 0, 0.2)
                    border.width: 0.5
                    border.color: Theme.faded(Theme.green, 0.2)
                    Row {
                        id: commandRow
                        x: 12
                        y: 8
                        width: parent.width - 24
                        spacing: 8
                        Text {
                            id: dollar
                            text: qsTr("$")
                            textFormat: Text.PlainText
                            font.family: "monospace"
                            font.pixelSize: 12
                            font.weight: Font.Medium
                            color: Theme.green
                        }
                        Text {
                            width: parent.width - dollar.width - 8
                            text: dialog.command
                            textFormat: Text.PlainText
                            wrapMode: Text.WrapAnywhere
                            font.family: "monospace"
                            font.pixelSize: 12
                            color: Qt.rgba(Theme.label.r, Theme.label.g, Theme.label.b, 0.9)
                        }
                    }
                }
            }

            Item {
                width: parent.width
                height: approveButton.implicitHeight
                LiquidGlassButton {
                    objectName: "denyButton"
                    title: qsTr("deny")
                    style: LiquidGlassLook.Secondary
                    onClicked: dialog.deny()
                }
                LiquidGlassButton {
                    id: approveButton
                    objectName: "approveButton"
                    anchors.right: parent.right
                    title: qsTr("approve")
                    style: LiquidGlassLook.Primary
                    onClicked: dialog.approve()
                }
            }
        }
    }
}
