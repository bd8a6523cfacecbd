import Tovik.Kit
import QtQuick

// The chat screen; a plain stand-in until the chat screen is built. Contract for the layouts:
// `viewStore` is the open conversation's store (ConversationViewModel), `chatState` the window's
// ChatStateViewModel (the layouts always hand it down); the layouts react to `chatsClick()` (the
// wide layout toggles its sidebar, the compact layout ignores it).
Item {
    id: chat

    property var viewStore
    property ChatStateViewModel chatState
    signal chatsClick()

    Rectangle { anchors.fill: parent; color: "transparent" }

    SqueezeButtonStyle {
        id: chatsButton
        x: 12
        y: 12
        Accessible.name: "Chats"
        contentItem: SystemSymbol {
            name: "sidebar.left"
            font.pixelSize: 20
            width: 28; height: 28
            color: Palette.primary
        }
        onClicked: chat.chatsClick()
    }

    Text {
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, 360)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: chat.viewStore && chat.viewStore.conversation && chat.viewStore.conversation.title.length > 0
              ? chat.viewStore.conversation.title : "Tovik"
        font.pixelSize: 18
        font.weight: Font.Medium
        color: Palette.secondaryLabel
    }
}
