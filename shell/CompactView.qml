import Tovik.Kit
import QtQuick
import Qt5Compat.GraphicalEffects
import Tovik.Shell
import Tovik.Chat

// The compact layout: the chat screen as a card over the conversation drawer. Dragging the card
// right uncovers the list; a flick or the release position decides whether it rests open (300)
// or closed (0). Choosing a conversation closes the drawer.
Item {
    id: compact
    objectName: "compactLayout"

    property ChatStateViewModel chatState
    // The window's shared moves, in which the header comes from the launch screen.
    property HeroNamespace headerMoves: null
    readonly property alias drawer: drawerState

    CompactDrawer { id: drawerState }

    Component.onCompleted: chatState.reloadMainConversation()

    ConversationListView {
        width: drawerState.openWidth
        height: parent.height
        chatState: compact.chatState
        viewStore: compact.chatState.chatListStore
        onChatChanged: (conversation) => {
            compact.chatState.selectConversation(conversation)
            drawerState.closeAfterSelection()
        }
    }

    Item {
        id: card
        width: parent.width
        height: parent.height
        x: drawerState.translationX
        Behavior on x {
            NumberAnimation {
                duration: Math.round(drawerState.animationSeconds * 1000)
                easing.type: drawerState.easeInOut ? Easing.InOutQuad : Easing.Linear
            }
        }
        scale: drawerState.cardScale(x)

        // The shadow sits beside the card's background, so a renderer without effects only
        // loses the shadow.
        RectangularGlow {
            anchors.fill: cardBackground
            glowRadius: 4
            cornerRadius: cardBackground.radius + glowRadius
            color: Theme.primary
            opacity: drawerState.shadowOpacity(card.x)
            visible: card.x > 0
        }
        Rectangle {
            id: cardBackground
            anchors.fill: parent
            color: Theme.background
            radius: drawerState.cornerRadius(card.x)
        }

        ConversationView {
            anchors.fill: parent
            viewStore: compact.chatState.conversationStore
            chatState: compact.chatState
            headerMoves: compact.headerMoves
            onChatsClick: {} // only dragging opens the drawer here
        }

        DragHandler {
            id: drag
            target: null
            xAxis.enabled: true
            yAxis.enabled: false
            dragThreshold: 10
            property real releaseVelocity: 0
            onTranslationChanged: if (active) {
                releaseVelocity = centroid.velocity.x
                drawerState.onDrawerDragChanged(translation.x)
            }
            onActiveChanged: {
                if (active)
                    return
                drawerState.onDrawerDragEnded(drawerState.projectedFling(releaseVelocity))
                drawerState.onDrawerDragChanged(0)
            }
        }
    }
}
