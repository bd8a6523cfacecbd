import Tovik.Kit
import QtQuick
import QtQuick.Controls
import Tovik.Shell

// The conversation sidebar: header symbol, "CONVERSATIONS", the list headed by "New Chat", a
// "Delete" context menu on every conversation but the main one, "Clear Conversations" behind a
// confirmation, and the "Updates & FAQ" link. Titles are shown as plain text.
Item {
    id: list
    objectName: "conversationList"

    property ChatStateViewModel chatState
    property ChatListViewModel viewStore

    signal chatChanged(var conversation)

    readonly property color blackText: Theme.blackText

    // The chat state applies deletions on its next turn, after the menu that asked has closed.
    function deleteConversationAction(conversation) { list.chatState.deleteConversation(conversation) }
    // Every conversation but the main one (the state root picks them from the list).
    function clearConversationsAction() { list.chatState.clearConversations() }
    function openUpdatesPage() { ShellActions.openUrl(ShellActions.helpPageUrl) }

    Column {
        id: column
        anchors.fill: parent
        spacing: 0

        // 1. Header symbol, 56 × 56 with 32 points above it.
        Item {
            width: parent.width
            height: 32 + 56
            SystemSymbol {
                y: 32
                anchors.horizontalCenter: parent.horizontalCenter
                width: 56; height: 56
                name: "timelapse"
                font.pixelSize: 56
                color: Theme.primary
            }
        }
        // 2. Gap.
        Item { width: 1; height: 32 }
        // 3. Section title.
        Text {
            leftPadding: 20
            width: parent.width
            text: "CONVERSATIONS"
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: Theme.faded(list.blackText, 0.4)
        }
        // 4. The rows, built lazily.
        ListView {
            id: rows
            width: parent.width
            height: column.height - y - bottom.height
            clip: true
            spacing: 8
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: null
            model: list.viewStore ? list.viewStore.chatModel : null
            // Qt 6.4's Loader cannot create bound components (pragma ComponentBehavior: Bound), so
            // this file's components read its ids through their context, which qmllint calls unqualified.
            // qmllint disable unqualified
            header: Column {
                width: rows.width
                bottomPadding: rows.spacing
                Item { width: 1; height: 10 }
                SqueezeButtonStyle {
                    id: newChat
                    x: 8
                    width: parent.width - 16
                    contentItem: Row {
                        padding: 0
                        leftPadding: 12; rightPadding: 12; topPadding: 8; bottomPadding: 8
                        spacing: 8
                        SystemSymbol {
                            width: 20
                            anchors.verticalCenter: parent.verticalCenter
                            name: "plus.bubble"
                            font.pixelSize: 16
                            color: Theme.faded(list.blackText, 0.5)
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "New Chat"
                            textFormat: Text.PlainText
                            maximumLineCount: 1
                            font.pixelSize: 14
                            font.weight: Font.Medium
                            color: Theme.faded(list.blackText, 0.5)
                        }
                    }
                    onClicked: list.viewStore.showAddConversation = true
                }
            }
            delegate: SqueezeButtonStyle {
                id: row
                required property int index
                required property string title
                required property bool isMain
                required property var conversation
                readonly property bool isCurrent: {
                    list.viewStore.selectedChat
                    conversation
                    return list.viewStore.isSelected(index)
                }
                x: 8
                width: rows.width - 16
                contentItem: rowBody

                Item {
                    id: rowBody
                    implicitHeight: rowContent.implicitHeight + 16
                    Row {
                        id: rowContent
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 24
                        spacing: 8
                        SystemSymbol {
                            width: 20
                            anchors.verticalCenter: parent.verticalCenter
                            name: row.isMain ? "command" : "bubble.left"
                            font.pixelSize: 16
                            color: Theme.faded(Theme.primary, row.isCurrent ? 1 : 0.7)
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            width: rowContent.width - 20 - 8 - (dot.visible ? 10 + 8 : 0)
                            text: row.title
                            textFormat: Text.PlainText
                            maximumLineCount: 1
                            elide: Text.ElideRight
                            font.pixelSize: 14
                            font.weight: row.isCurrent ? Font.DemiBold : Font.Medium
                            color: row.isCurrent ? list.blackText : Theme.faded(list.blackText, 0.7)
                        }
                        Rectangle {
                            id: dot
                            visible: row.isCurrent
                            width: 10; height: 10; radius: 5
                            anchors.verticalCenter: parent.verticalCenter
                            gradient: Gradient {
                                orientation: Gradient.Vertical
                                GradientStop { position: 0; color: Theme.faded(Theme.primary, 0.8) }
                                GradientStop { position: 1; color: Theme.faded(Theme.primary, 0.5) }
                            }
                        }
                    }
                }
                onClicked: list.chatChanged(row.conversation)

                TapHandler {
                    acceptedButtons: Qt.RightButton
                    enabled: !row.isMain
                    onTapped: rowMenu.popup()
                }
                DestructiveMenu {
                    id: rowMenu
                    symbol: "trash"
                    actionText: "Delete"
                    onTriggered: list.deleteConversationAction(row.conversation)
                }
            }
            // qmllint enable unqualified
        }
        // 5-7. Separator, commands, gap.
        Column {
            id: bottom
            width: parent.width
            Item {
                width: parent.width
                height: 1 + 6
                Rectangle {
                    x: 20
                    width: parent.width - 40
                    height: 1
                    radius: 0.5
                    color: Theme.faded(Theme.gray, 0.1)
                }
            }
            CommandRow {
                symbol: "trash"
                label: "Clear Conversations"
                onClicked: list.viewStore.showClearAllChatsAlert = true
            }
            CommandRow {
                symbol: "questionmark.circle"
                label: "Updates & FAQ"
                onClicked: list.openUpdatesPage()
            }
            Item { width: 1; height: 16 }
        }
    }

    // qmllint disable unqualified
    component CommandRow: AbstractButton {
        id: command
        property string symbol
        property string label
        x: 20
        width: column.width - 40
        padding: 0
        contentItem: Row {
            topPadding: 10; bottomPadding: 10
            spacing: 8
            SystemSymbol {
                anchors.verticalCenter: parent.verticalCenter
                name: command.symbol
                font.pixelSize: 14
                color: Theme.faded(list.blackText, command.down ? 0.3 : 0.5)
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: command.label
                textFormat: Text.PlainText
                maximumLineCount: 1
                font.pixelSize: 14
                font.weight: Font.Medium
                color: Theme.faded(list.blackText, command.down ? 0.3 : 0.5)
            }
        }
        background: null
    }
    // qmllint enable unqualified

    ConfirmationAlert {
        id: clearAlert
        objectName: "clearAlert"
        title: "Are you sure to clear all conversations"
        actionText: "Sure"
        cancelText: "Cancel"
        readonly property bool presented: list.viewStore ? list.viewStore.showClearAllChatsAlert : false
        onPresentedChanged: presented ? open() : close()
        onClosed: if (list.viewStore) list.viewStore.showClearAllChatsAlert = false
        onConfirmed: list.clearConversationsAction()
    }

    Sheet {
        id: newChatSheet
        presented: list.viewStore ? list.viewStore.showAddConversation : false
        onDismissed: if (list.viewStore) list.viewStore.showAddConversation = false
        // qmllint disable unqualified
        // The form answers Escape itself: it keeps typed text unless the user discards it.
        handlesEscape: true
        contentItem: Loader {
            focus: true
            active: newChatSheet.presented
            sourceComponent: AddConversationView {
                maximumHeight: newChatSheet.availableContentHeight
                onClose: list.viewStore.showAddConversation = false
                onSave: (conversation) => {
                    list.chatState.addAndSelectConversation(conversation)
                    list.viewStore.showAddConversation = false
                }
            }
        }
        // qmllint enable unqualified
    }
}
