import Tovik.Kit
import Tovik.Chat
import QtQuick

// The chat's scrolling column: messages and terminal blocks in time order, then the thinking
// indicator while the agent works, the error row while the chat holds an error, and 80 points
// of room at the bottom. The screen's scroll rules say when it goes to the bottom.
ListView {
    id: list

    property ConversationViewState screenState
    readonly property var store: screenState ? screenState.viewStore : null
    readonly property var manager: screenState ? screenState.tovikManager : null

    objectName: "timeline"
    model: screenState ? screenState.timeline : null
    spacing: 16
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    reuseItems: false
    cacheBuffer: 600

    // Rows get their final height only once laid out (a long answer grows after it is built), so
    // after a scroll to the bottom the list stays at its end while its content grows, until the
    // user moves it.
    property bool followsEnd: false
    property bool positioning: false

    function scrollToBottom(animated) {
        followsEnd = true
        if (animated) {
            scrollAnimation.to = Math.max(originY, originY + contentHeight - height)
            scrollAnimation.restart()
        } else {
            keepAtEnd()
        }
    }

    function keepAtEnd() {
        positioning = true
        positionViewAtEnd()
        positioning = false
    }

    onContentHeightChanged: if (followsEnd && !scrollAnimation.running) Qt.callLater(keepAtEnd)
    onHeightChanged: if (followsEnd && !scrollAnimation.running) Qt.callLater(keepAtEnd)
    onContentYChanged: if (!positioning && !scrollAnimation.running && !atYEnd) followsEnd = false

    NumberAnimation {
        id: scrollAnimation
        target: list
        property: "contentY"
        duration: 350
        easing.type: Easing.InOutQuad
    }

    Connections {
        target: list.screenState ? list.screenState.scrollRules : null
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
                deleteAction: function () { list.screenState.deleteMessage(row.message) }
                copyAction: function () { list.screenState.copyMessage(row.message) }
                shareAction: function () { list.screenState.shareMessageImage(row.message) }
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
                retry: function () { list.screenState.retryLastMessage() }
                clear: function () { list.screenState.dismissError() }
            }
        }
        Item {
            objectName: "Bottom"
            width: parent.width
            height: 80
        }
    }
}
