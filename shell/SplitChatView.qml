import Tovik.Kit
import QtQuick
import Tovik.Shell
import Tovik.Chat

// The wide layout: the conversation sidebar (hidden at first) beside the chat screen. The chat
// screen's chats action toggles the sidebar; choosing a conversation keeps it open.
Item {
    id: split
    objectName: "splitLayout"

    property ChatStateViewModel chatState
    property real sideBarWidth: 0
    // The window's shared moves, in which the header comes from the launch screen.
    property HeroNamespace headerMoves: null
    // The drawn width follows sideBarWidth with the toggle's 0.2 s ease-out.
    property real drawnWidth: LayoutRules.drawnSidebarWidth(sideBarWidth)
    Behavior on drawnWidth { NumberAnimation { duration: 200; easing.type: Easing.OutQuad } }

    function toggleSidebar() {
        sideBarWidth = LayoutRules.toggledSidebarWidth(sideBarWidth, width)
    }

    Component.onCompleted: chatState.reloadMainConversation()

    Item {
        id: sidebar
        x: 0
        width: split.drawnWidth
        height: parent.height
        clip: true
        visible: width > 0

        ConversationListView {
            width: sidebar.width
            height: parent.height
            chatState: split.chatState
            viewStore: split.chatState.chatListStore
            onChatChanged: (conversation) => split.chatState.selectConversation(conversation)
        }
    }

    Rectangle {
        id: divider
        x: sidebar.width
        width: sidebar.visible ? 1 : 0
        height: parent.height
        visible: sidebar.visible
        color: Theme.faded(Theme.gray, 0.2)
    }

    ConversationView {
        x: divider.x + divider.width
        width: parent.width - x
        height: parent.height
        viewStore: split.chatState.conversationStore
        chatState: split.chatState
        headerMoves: split.headerMoves
        onChatsClick: split.toggleSidebar()
    }
}
