import Tovik.Kit
import Tovik.Chat
import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects

// The composer: an attachment button, a field of one to four lines, and a send button or, while
// a request runs, a pause button. It keeps no text of its own: it edits the host's text and
// asks the host to send or pause. Return sends; Shift+Return starts a new line; Tab and Shift+Tab
// move the focus to the next or previous control.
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
    // What lies behind the bar, frosted by its material (an item that does not contain the bar).
    property Item behind: null
    // 0 to 1 on their springs: the send icon's colour follows `canSend`, the send circle's look
    // follows `isSending`.
    property real sendReady: canSend ? 1 : 0
    Behavior on sendReady { SpringMotion { response: 0.4; dampingFraction: 0.7 } }
    property real sending: isSending ? 1 : 0
    Behavior on sending { SpringMotion { response: 0.35; dampingFraction: 0.6 } }
    // The colour `t` of the way from `a` to `b` (t is clamped, so a spring's overshoot stays in range).
    function mix(a, b, t) {
        const k = Math.max(0, Math.min(1, t))
        return Qt.rgba(a.r + (b.r - a.r) * k, a.g + (b.g - a.g) * k, a.b + (b.b - a.b) * k, a.a + (b.a - a.a) * k)
    }

    signal edited(string text)
    signal sendMessage()
    signal textChange(string text)
    signal pause()

    function focusField() { field.forceActiveFocus() }
    function moveFocus(forward) {
        const next = field.nextItemInFocusChain(forward)
        if (next)
            next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
    }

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

    // The background: the orange shadow, the frosted material washed with the orange gradient
    // (over the material, whose blur is opaque), and the white hairline.
    ShadowStack {
        anchors.fill: background
        radius: 24
        firstColor: Theme.faded(Theme.orange, field.activeFocus ? 0.2 : 0.1)
        firstBlur: field.activeFocus ? 8 : 4
        firstOffsetY: 2
    }
    Item {
        id: background
        anchors.fill: parent
        FrostedMaterial {
            anchors.fill: parent
            radius: 24
            behind: bar.behind
        }
        GradientStroke {
            anchors.fill: parent
            radius: 24
            lineWidth: 0
            colors: [Theme.faded(Theme.brandOrangeDeep, field.activeFocus ? 0.08 : 0.04),
                     Theme.faded(Theme.brandOrange, field.activeFocus ? 0.06 : 0.03)]
        }
        Rectangle {
            anchors.fill: parent
            radius: 24
            color: "transparent"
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
                color: Qt.rgba(Theme.secondaryLabel.r, Theme.secondaryLabel.g, Theme.secondaryLabel.b, 0.7)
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
                color: Qt.rgba(Theme.secondaryLabel.r, Theme.secondaryLabel.g, Theme.secondaryLabel.b, 0.6)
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
                    color: Theme.label
                    selectByMouse: true
                    selectionColor: Theme.selection
                    selectedTextColor: Theme.label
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
                    // Tab and Shift+Tab move the focus on, as in any other field; a request
                    // holds no tab characters.
                    activeFocusOnTab: true
                    Keys.onTabPressed: bar.moveFocus(true)
                    Keys.onBacktabPressed: bar.moveFocus(false)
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
                    FrostedMaterial {
                        anchors.fill: parent
                        radius: 14
                        behind: bar.behind
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: 14
                        color: "transparent"
                        border.width: 0.8
                        border.color: Qt.rgba(1, 0.23, 0.19, 0.25)
                    }
                    SystemSymbol {
                        anchors.centerIn: parent
                        name: "pause.fill"
                        font.pixelSize: 14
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
                contentItem: sendContent

                Item {
                    id: sendContent
                    // The symbol's circle casts two faint shadows.
                    ShadowStack {
                        anchors.fill: circle
                        scale: circle.scale
                        radius: 14
                        firstColor: Qt.rgba(0, 0, 0, 0.1)
                        firstBlur: 2
                        firstOffsetY: 1
                        secondColor: Qt.rgba(0, 0, 0, 0.05)
                        secondBlur: 8
                        secondOffsetY: 4
                    }
                    Item {
                        id: circle
                        anchors.fill: parent
                        scale: 1.0 + 0.05 * bar.sending
                        // A white glow from the top-leading corner, seen through the frosted
                        // material (under its wash, over its blur, which is opaque).
                        FrostedMaterial {
                            anchors.fill: parent
                            radius: 14
                            behind: bar.behind
                            RadialGradient {
                                objectName: "sendGlow"
                                anchors.fill: parent
                                horizontalOffset: -width / 2
                                verticalOffset: -height / 2
                                horizontalRadius: 20
                                verticalRadius: 20
                                source: Rectangle { width: circle.width; height: circle.height; radius: 14 }
                                gradient: Gradient {
                                    GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.9 + 0.05 * bar.sending) }
                                    GradientStop { position: 0.5; color: Qt.rgba(1, 1, 1, 0.7 + 0.1 * bar.sending) }
                                    GradientStop { position: 1; color: Qt.rgba(1, 1, 1, 0.5 + 0.1 * bar.sending) }
                                }
                            }
                        }
                        GradientStroke {
                            anchors.fill: parent
                            radius: 14
                            lineWidth: 1
                            colors: [Qt.rgba(1, 1, 1, 0.8 + 0.1 * bar.sending), Qt.rgba(1, 1, 1, 0.2 + 0.1 * bar.sending), "transparent"]
                        }
                        Rectangle {
                            anchors.fill: parent
                            radius: 14
                            color: "transparent"
                            border.width: 0.5
                            border.color: bar.mix(Theme.faded(Theme.label, 0.1), Qt.rgba(1, 0.23, 0.19, 0.2), bar.sending)
                        }
                    }
                    SystemSymbol {
                        anchors.centerIn: parent
                        name: "arrow.up"
                        font.pixelSize: 14
                        font.bold: true
                        color: bar.mix(Theme.faded(Theme.secondaryLabel, 0.5), Theme.label, bar.sendReady)
                    }
                }
            }
        }
    }
}
