import Tovik.Kit
import Tovik.Chat
import QtQuick
import QtQuick.Controls

// The chat screen's top row: the logo (back to an empty main chat), "Tovik", the button that
// shows the conversation list, and the round menu button with the chat commands.
Item {
    id: bar

    required property ChatMenuCommands commands
    required property bool isMainConversation
    readonly property alias menu: chatMenu
    signal conversationListRequested()

    function openMenu() { chatMenu.popup(menuButton, menuButton.width - chatMenu.width, menuButton.height + 6) }

    // A chosen command runs once the menu has closed, so a modal panel or a sheet it opens never
    // has the menu drawn over or behind it.
    property var pendingCommand: null
    function runAfterMenuCloses(command) {
        pendingCommand = command
        chatMenu.close()
    }

    implicitHeight: 44

    Row {
        x: 20
        height: parent.height
        spacing: 18

        AppHeaderView {
            anchors.verticalCenter: parent.verticalCenter
            size: AppHeaderSize.Compact
            showAnimation: false
            hasLogoTap: true
            onLogoTap: bar.commands.handleLogoTap()
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            leftPadding: 4
            text: "Tovik"
            textFormat: Text.PlainText
            font.family: "JECK"
            font.pixelSize: 18
            color: Theme.label
        }
    }

    Row {
        anchors.right: parent.right
        anchors.rightMargin: 20
        height: parent.height
        spacing: 18

        HeaderCircleButton {
            objectName: "chatsButton"
            anchors.verticalCenter: parent.verticalCenter
            symbol: "sidebar.left"
            Accessible.name: "Chats"
            onClicked: bar.conversationListRequested()
        }

        HeaderCircleButton {
            id: menuButton
            objectName: "menuButton"
            anchors.verticalCenter: parent.verticalCenter
            symbol: "ellipsis"
            Accessible.name: "Menu"
            onHoveredChanged: bar.commands.isMenuHovered = hovered
            onClicked: bar.openMenu()

            Menu {
                id: chatMenu
                objectName: "chatMenu"
                width: 230
                padding: 6
                onClosed: {
                    const command = bar.pendingCommand
                    bar.pendingCommand = null
                    if (command)
                        command()
                }
                background: Rectangle {
                    radius: 10
                    color: Theme.background
                    border.color: Theme.faded(Theme.gray, 0.3)
                }
                ChatMenuEntry {
                    text: bar.commands.tryHardMenuTitle
                    symbol: bar.commands.tryHardMenuSymbol
                    onTriggered: bar.runAfterMenuCloses(bar.commands.toggleTryHardMode)
                }
                MenuSeparator {}
                ChatMenuEntry { text: "Clear Chat"; symbol: "message.badge.waveform"; onTriggered: bar.runAfterMenuCloses(bar.commands.clearChat) }
                ChatMenuEntry {
                    text: "Quarantine"
                    symbol: "shield.lefthalf.filled.badge.checkmark"
                    onTriggered: bar.runAfterMenuCloses(bar.commands.requestQuarantine)
                }
                MenuSeparator {}
                ChatMenuEntry {
                    text: "Edit Prompt"
                    symbol: "note.text"
                    visible: !bar.isMainConversation
                    height: visible ? implicitHeight : 0
                    onTriggered: bar.runAfterMenuCloses(bar.commands.editPrompt)
                }
                ChatMenuEntry { text: "Edit Model"; symbol: "rectangle.and.pencil.and.ellipsis"; onTriggered: bar.runAfterMenuCloses(bar.commands.editModel) }
                ChatMenuEntry { text: "Export to Markdown"; symbol: "m.square"; onTriggered: bar.runAfterMenuCloses(bar.commands.exportMarkdown) }
                MenuSeparator {}
                ChatMenuEntry { text: "Kill Switch"; symbol: "power"; destructive: true; onTriggered: bar.runAfterMenuCloses(bar.commands.killSwitch) }
            }
        }
    }
}
