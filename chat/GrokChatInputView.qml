import Tovik.Kit
import Tovik.Chat
import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects

// The composer: an attachment button, a field of one to four lines, and a send button or, while
// a request runs, a pause button. It keeps no text of its own: it edits the host's text and
// asks the host to send or pause. Return sends; Shift+Return starts a new line.
Item {
    id: bar

    property string inputText
    property bool isSending: false
    property bool isMainConversation: false
    property bool showPause: false
    property bool autoFocus: false
    readonly property bool canSend: inputText.trim().length > 0
    readonly property alias fieldHasFocus: field.activeFocus
    property real fieldScale: 1.0

    signal edited(string text)
    signal sendMessage()
    signal textChange(string text)
    signal pause()

    function focusField() { field.forceActiveFocus() }

    // The field follows the host's text only when it differs, so a keystroke that the host
    // echoes back is never written over the field while it is still being typed.
    onInputTextChanged: {
        if (field.text !== inputText)
            field.text = inputText
        bar.textChange(inputText)
    }
    Component.onCompleted: field.text = inputText

    implicitWidth: 320
    implicitHeight: row.implicitHeight + 24

    scale: fieldScale
    Behavior on fieldScale { NumberAnimation { duration: 200; easing.type: Easing.OutQuad } }

    Timer {
        interval: 500
        running: bar.autoFocus
        onTriggered: field.forceActiveFocus()
    }

    HoverHandler { onHoveredChanged: bar.fieldScale = hovered ? 1.02 : 1.0 }
    TapHandler { onTapped: field.forceActiveFocus() }

    // Cached: the blur is drawn again only when the background changes, not on every frame
    // (a cursor blink redraws the whole window).
    DropShadow {
        anchors.fill: background
        source: background
        cached: true
        verticalOffset: 2
        radius: field.activeFocus ? 8 : 4
        samples: 17
        color: Palette.faded(Palette.orange, field.activeFocus ? 0.2 : 0.1)
    }
    Rectangle {
        id: background
        anchors.fill: parent
        radius: 24
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Palette.faded(Palette.brandOrangeDeep, field.activeFocus ? 0.08 : 0.04) }
            GradientStop { position: 1; color: Palette.faded(Palette.brandOrange, field.activeFocus ? 0.06 : 0.03) }
        }
        Rectangle {
            // The ultra-thin material over the gradient.
            anchors.fill: parent
            radius: 24
            color: Palette.dark ? Qt.rgba(1, 1, 1, 0.05) : Qt.rgba(1, 1, 1, 0.45)
            border.width: 0.5
            border.color: Qt.rgba(1, 1, 1, field.activeFocus ? 0.3 : 0.15)
        }
    }

    Row {
        id: row
        x: 16
        y: 12
        width: parent.width - 32
        spacing: 8

        SqueezeButtonStyle {
            id: attach
            anchors.verticalCenter: parent.verticalCenter
            Accessible.name: "Attach"
            contentItem: SystemSymbol {
                name: "paperclip"
                font.pixelSize: 15
                width: 24; height: 24
                color: Qt.rgba(Palette.secondaryLabel.r, Palette.secondaryLabel.g, Palette.secondaryLabel.b, 0.7)
            }
        }

        Item {
            id: textArea
            anchors.verticalCenter: parent.verticalCenter
            width: row.width - attach.width - actionSlot.width - 16
            height: Math.min(field.contentHeight, field.lineHeight * 4) + 2

            Text {
                visible: bar.inputText.length === 0
                anchors.verticalCenter: parent.verticalCenter
                text: bar.isMainConversation ? qsTr("Say something or enter 'space'") : qsTr("Say something")
                textFormat: Text.PlainText
                font.pixelSize: 14
                color: Qt.rgba(Palette.secondaryLabel.r, Palette.secondaryLabel.g, Palette.secondaryLabel.b, 0.6)
            }

            Flickable {
                id: scroller
                anchors.fill: parent
                contentWidth: width
                contentHeight: field.contentHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                interactive: contentHeight > height
                function ensureVisible(r) {
                    if (contentY >= r.y) contentY = r.y
                    else if (contentY + height <= r.y + r.height) contentY = r.y + r.height - height
                }

                TextEdit {
                    id: field
                    objectName: "chatInputField"
                    width: scroller.width
                    readonly property real lineHeight: fontMetrics.height
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    font.pixelSize: 14
                    color: Palette.label
                    selectByMouse: true
                    selectionColor: Palette.selection
                    selectedTextColor: Palette.label
                    onTextChanged: if (text !== bar.inputText) bar.edited(text)
                    onCursorRectangleChanged: scroller.ensureVisible(cursorRectangle)
                    Keys.onReturnPressed: (event) => {
                        if (event.modifiers & Qt.ShiftModifier) {
                            event.accepted = false
                            return
                        }
                        bar.sendMessage()
                    }
                    Keys.onEnterPressed: bar.sendMessage()
                    FontMetrics { id: fontMetrics; font: field.font }
                }
            }
        }

        Item {
            id: actionSlot
            anchors.verticalCenter: parent.verticalCenter
            width: 28
            height: 28

            SqueezeButtonStyle {
                id: pauseButton
                objectName: "pauseButton"
                anchors.fill: parent
                visible: bar.showPause
                Accessible.name: "Pause"
                onClicked: bar.pause()
                contentItem: Item {
                    Rectangle {
                        anchors.fill: parent
                        radius: 14
                        color: Palette.dark ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(1, 1, 1, 0.6)
                        border.width: 0.8
                        border.color: Qt.rgba(1, 0.23, 0.19, 0.25)
                    }
                    SystemSymbol {
                        anchors.centerIn: parent
                        name: "pause.fill"
                        font.pixelSize: 16
                        font.bold: true
                        color: Qt.rgba(1, 0.23, 0.19, 0.8)
                    }
                }
            }

            SqueezeButtonStyle {
                id: sendButton
                objectName: "sendButton"
                anchors.fill: parent
                visible: !bar.showPause
                Accessible.name: "Send"
                onClicked: bar.sendMessage()
                contentItem: Item {
                    DropShadow {
                        anchors.fill: circle
                        source: circle
                        cached: true
                        verticalOffset: 1
                        radius: 2
                        samples: 5
                        color: Qt.rgba(0, 0, 0, 0.1)
                    }
                    Rectangle {
                        id: circle
                        anchors.fill: parent
                        radius: 14
                        scale: bar.isSending ? 1.05 : 1.0
                        Behavior on scale { SpringMotion { response: 0.35; dampingFraction: 0.6 } }
                        // A white glow from the top-leading corner under the frosted material.
                        gradient: Gradient {
                            GradientStop { position: 0; color: Qt.rgba(1, 1, 1, bar.isSending ? 0.95 : 0.9) }
                            GradientStop { position: 0.5; color: Qt.rgba(1, 1, 1, bar.isSending ? 0.8 : 0.7) }
                            GradientStop { position: 1; color: Qt.rgba(1, 1, 1, bar.isSending ? 0.6 : 0.5) }
                        }
                        Rectangle {
                            anchors.fill: parent
                            radius: parent.radius
                            color: Palette.dark ? Qt.rgba(0.11, 0.11, 0.12, 0.82) : Qt.rgba(1, 1, 1, 0.35)
                            border.width: 0.5
                            border.color: bar.isSending ? Qt.rgba(1, 0.23, 0.19, 0.2)
                                                        : Qt.rgba(Palette.label.r, Palette.label.g, Palette.label.b, 0.1)
                        }
                    }
                    SystemSymbol {
                        anchors.centerIn: parent
                        name: "arrow.up"
                        font.pixelSize: 16
                        font.bold: true
                        color: bar.canSend ? Palette.label
                                           : Qt.rgba(Palette.secondaryLabel.r, Palette.secondaryLabel.g, Palette.secondaryLabel.b, 0.5)
                        Behavior on color { ColorAnimation { duration: 250 } }
                    }
                }
            }
        }
    }
}
