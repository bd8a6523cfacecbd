import Tovik.Kit
import Tovik.Chat
import QtQuick

// The chat's scrolling column: messages and terminal blocks in time order, then the thinking
// indicator while the agent works, the error row while the chat holds an error, and 80 points
// of room at the bottom. The screen's scroll rules say when it goes to the bottom.
ListView {
    id: list

    required property ChatScreen screen
    required property MessageActions messageActions
    readonly property var store: screen.viewStore
    readonly property TovikManager manager: screen.tovikManager

    objectName: "timeline"
    model: screen.timeline
    spacing: 16
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    reuseItems: false
    cacheBuffer: 600

    // Rows get their final height only after they are built (an answer's Markdown comes in
    // batches, table cells and code pieces settle later), and the list moves its content on its
    // own while it lays them out. So a scroll to the bottom keeps the list at its end through
    // every such change, until the user moves it; moving it back to the end resumes following.
    property bool followsEnd: false
    property bool positioning: false
    readonly property bool isAnimatingScroll: scrollAnimation.running

    function scrollToBottom(animated) {
        followsEnd = true
        if (animated && !atYEnd) {
            scrollAnimation.to = Math.max(originY, originY + contentHeight - height)
            scrollAnimation.restart()
        } else {
            scrollAnimation.stop()
            keepAtEnd()
        }
    }

    function keepAtEnd() {
        if (!followsEnd || moving)
            return
        // The animation's end was where the end lay when it began: content that changed since
        // takes the list straight to the new end.
        scrollAnimation.stop()
        positioning = true
        positionViewAtEnd()
        positioning = false
    }

    function followLater() {
        if (followsEnd)
            Qt.callLater(keepAtEnd)
    }

    onContentHeightChanged: followLater()
    onOriginYChanged: followLater()
    onHeightChanged: followLater()
    onContentYChanged: if (!positioning && !scrollAnimation.running && !atYEnd) followLater()
    // Only the user's own drag, flick or wheel stops the following.
    onMovementStarted: {
        followsEnd = false
        scrollAnimation.stop()
    }
    onMovementEnded: followsEnd = atYEnd

    NumberAnimation {
        id: scrollAnimation
        onFinished: list.followLater()
        target: list
        property: "contentY"
        duration: 350
        easing.type: Easing.InOutQuad
    }

    Connections {
        target: list.screen.scrollRules
        function onScrollToBottomRequested(animated) { list.scrollToBottom(animated) }
    }

    delegate: Item {
        id: row

        required property int index
        required property string kind
        required property string nodeId
        required property var message
        required property var session

        objectName: "row:" + nodeId
        width: ListView.view.width
        height: content.item ? content.item.implicitHeight : 0

        Loader {
            id: content
            width: row.width
            sourceComponent: row.kind === "session" ? sessionRow : messageRow
        }

        Component {
            id: messageRow
            MessageView {
                width: row.width
                message: row.message
                deleteAction: function () { list.messageActions.deleteMessage(row.message) }
                copyAction: function () { list.messageActions.copyMessage(row.message) }
                shareAction: function () { list.messageActions.shareMessageImage(row.message) }
                showActions: false
            }
        }

        Component {
            id: sessionRow
            Item {
                implicitHeight: block.implicitHeight
                ToolSessionView {
                    id: block
                    x: 20
                    width: parent.width - 40
                    session: row.session
                }
            }
        }
    }

    footer: Column {
        width: list.width
        topPadding: list.count > 0 ? 16 : 0
        spacing: 16

        Loader {
            width: parent.width
            active: list.manager ? list.manager.isThinking : false
            visible: active
            sourceComponent: InputingMessageView { objectName: "thinkingIndicator" }
        }
        Loader {
            width: parent.width
            active: list.store ? list.store.hasError : false
            visible: active
            sourceComponent: ErrorMessageView {
                errorMessage: list.store.error
                retry: function () { list.messageActions.retryLastMessage() }
                clear: function () { list.messageActions.dismissError() }
            }
        }
        Item {
            objectName: "Bottom"
            width: parent.width
            height: 80
        }
    }
}
