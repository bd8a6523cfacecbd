import Tovik.Kit
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The sheet in which the user names a conversation and writes its prompt. Without a
// `conversation` it creates a new one ("New Chat"), with one it edits it ("Edit Chat"). It stores
// nothing: Save hands the built conversation to `save`, the close button emits `close`; the
// presenter closes the sheet.
//
// Keys: the name field has the focus when the form opens; Tab and Shift+Tab go from control to
// control (the prompt holds no tab characters). Closing a form with typed text (the close
// button, Escape) first asks whether to discard it; "Keep Editing", the alert's focused button,
// returns to the form as it was.
FocusScope {
    id: editor
    focus: true

    property var conversation: null
    property alias title: nameField.text
    property alias prompt: promptEditor.text

    signal close()
    signal save(var conversation)

    // What the form held when it opened; anything else is typed text a close would lose.
    property string openedTitle: ""
    property string openedPrompt: ""
    readonly property bool hasTypedText: title !== openedTitle || prompt !== openedPrompt

    function requestClose() {
        if (hasTypedText)
            discardAlert.open()
        else
            editor.close()
    }

    function moveFocus(from, forward) {
        const next = from.nextItemInFocusChain(forward)
        if (next)
            next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
    }

    Keys.onEscapePressed: editor.requestClose()

    ConfirmationAlert {
        id: discardAlert
        objectName: "discardAlert"
        title: "Discard what you typed?"
        actionText: "Discard"
        cancelText: "Keep Editing"
        onConfirmed: editor.close()
        // Back in the form, the keys go where they went before.
        onClosed: nameField.forceActiveFocus()
    }

    function saveConversationDraft() {
        saveSoon.restart()
    }

    // The save runs one turn after the press, as the save task does.
    Timer {
        id: saveSoon
        interval: 0
        onTriggered: {
            const built = ConversationDraft.save(editor.conversation, editor.title, editor.prompt)
            if (built !== null && built !== undefined)
                editor.save(built)
        }
    }

    // At most as tall as the window allows; the content scrolls when the window is shorter.
    property real maximumHeight: Infinity

    implicitWidth: 460
    implicitHeight: Math.min(content.implicitHeight, maximumHeight)
    width: Math.max(375, Math.min(600, implicitWidth))

    Component.onCompleted: {
        if (conversation) {
            nameField.text = conversation.title
            promptEditor.text = conversation.prompt
        }
        openedTitle = nameField.text
        openedPrompt = promptEditor.text
    }

    Rectangle { anchors.fill: parent; color: Theme.background; radius: 12 }

    readonly property real promptHeight: EditorSheetLayout.promptHeight(maximumHeight)
    readonly property real gapHeight: EditorSheetLayout.gapHeight(maximumHeight)

    Flickable {
        id: sheetScroller
        objectName: "sheetScroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.implicitHeight
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        clip: true

    ColumnLayout {
        id: content
        width: parent.width
        spacing: 0

        // Top bar with the close button.
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 16
            Layout.margins: 20
            Item { Layout.fillWidth: true }
            SqueezeButtonStyle {
                id: closeButton
                objectName: "closeButton"
                Accessible.name: "Close"
                contentItem: SystemSymbol {
                    name: "xmark"
                    font.pixelSize: 16
                    width: 16; height: 16
                    color: Theme.primary
                }
                onClicked: editor.requestClose()
            }
        }

        Item { Layout.preferredHeight: editor.gapHeight }

        Text {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredHeight: 31
            verticalAlignment: Text.AlignVCenter
            text: editor.conversation ? "Edit Chat" : "New Chat"
            textFormat: Text.PlainText
            font.pixelSize: 26
            font.bold: true
            color: Theme.label
        }

        Item { Layout.preferredHeight: 40 }

        TextField {
            id: nameField
            objectName: "nameField"
            focus: true
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.preferredHeight: 50
            placeholderText: "Chat Name"
            placeholderTextColor: Theme.faded(Theme.gray, 0.8)
            font.pixelSize: 14
            color: Theme.faded(Theme.blackText, 0.8)
            selectionColor: Theme.faded(Theme.primary, 0.3)
            topPadding: 10; bottomPadding: 10; leftPadding: 20; rightPadding: 20
            background: Rectangle {
                radius: 16
                color: Theme.faded(Theme.gray, 0.1)
                border.width: nameField.activeFocus ? 2 : 0
                border.color: Theme.faded(Theme.primary, 0.8)
            }
        }

        Item { Layout.preferredHeight: 20 }

        Item {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.preferredHeight: editor.promptHeight

            Rectangle {
                anchors.fill: parent
                radius: 16
                color: Theme.faded(Theme.gray, 0.1)
                border.width: promptEditor.activeFocus ? 2 : 0
                border.color: Theme.faded(Theme.primary, 0.8)
            }
            Text {
                anchors.fill: parent
                topPadding: 18; bottomPadding: 18; leftPadding: 20; rightPadding: 20
                visible: promptEditor.text.length === 0
                text: ConversationDraft.promptHint()
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 14
                color: Theme.faded(Theme.gray, 0.6)
            }
            ScrollView {
                id: promptScroll
                anchors.fill: parent
                // The wheel is handled below; the list itself takes none, so a turn it cannot
                // use goes on to the sheet.
                Component.onCompleted: contentItem.interactive = false
                TextArea {
                    id: promptEditor
                    objectName: "promptEditor"
                    activeFocusOnTab: true
                    Keys.onTabPressed: editor.moveFocus(promptEditor, true)
                    Keys.onBacktabPressed: editor.moveFocus(promptEditor, false)
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    font.pixelSize: 14
                    color: Theme.faded(Theme.blackText, 0.8)
                    selectionColor: Theme.faded(Theme.primary, 0.3)
                    topPadding: 10; bottomPadding: 10; leftPadding: 16; rightPadding: 16
                    background: null
                }
            }
            // The wheel scrolls the prompt while it can move, and the sheet otherwise.
            WheelPassThrough {
                anchors.fill: parent
                flickable: promptScroll.contentItem as Flickable
                fallback: sheetScroller
                orientation: Qt.Vertical
            }
        }

        Item { Layout.preferredHeight: 36 }

        SqueezeButtonStyle {
            id: saveButton
            objectName: "saveButton"
            Layout.alignment: Qt.AlignHCenter
            enabled: ConversationDraft.canSave(nameField.text)
            contentItem: Text {
                text: "Save"
                textFormat: Text.PlainText
                font.pixelSize: 18
                font.weight: Font.Medium
                color: Theme.whiteText
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                implicitWidth: 260
                implicitHeight: 50
                radius: 25
                color: Theme.faded(Theme.primary, saveButton.enabled ? 1 : 0.4)
            }
            onClicked: editor.saveConversationDraft()
        }

        Item { Layout.preferredHeight: editor.gapHeight }
    }
    }
}
