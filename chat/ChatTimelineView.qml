import Tovik.Kit
import Tovik.Chat
import QtQuick
import Qt.labs.qmlmodels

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
    // The rows go with the messages before the list's exit begins: while it leaves, the list
    // shows this picture of what it last showed.
    property alias leavingRows: leavingRowsPicture.image
    SnapshotImage {
        id: leavingRowsPicture
        objectName: "leavingTimelineRows"
        parent: list
        anchors.fill: parent
        z: 100
        visible: hasImage
    }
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

    // Once per turn of the event loop, however many changes came in it.
    function followLater() {
        if (followsEnd && !followTimer.running)
            followTimer.start()
    }
    Timer {
        id: followTimer
        interval: 0
        onTriggered: list.keepAtEnd()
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

    // Each row kind has its delegate, which takes only the roles it draws.
    // Each row kind has its delegate, which takes only the roles it draws. Delegates and the
    // footer reach this view through the attached ListView.view.
    delegate: DelegateChooser {
        role: "kind"

        DelegateChoice {
            roleValue: ChatTimelineModel.MessageRow
            MessageView {
                id: messageRow
                required property string nodeId
                required message
                readonly property ChatTimelineView timeline: ListView.view as ChatTimelineView
                objectName: "row:" + nodeId
                width: timeline ? timeline.width : 0
                height: implicitHeight
                showActions: false
                onDeleteRequested: timeline.messageActions.deleteMessage(messageRow.message)
                onCopyRequested: timeline.messageActions.copyMessage(messageRow.message)
                onShareRequested: timeline.messageActions.shareMessageImage(messageRow.message)
            }
        }

        DelegateChoice {
            roleValue: ChatTimelineModel.SessionRow
            Item {
                id: sessionRow
                required property string nodeId
                required property var session
                objectName: "row:" + nodeId
                width: ListView.view ? ListView.view.width : 0
                height: block.implicitHeight
                ToolSessionView {
                    id: block
                    x: 20
                    width: parent.width - 40
                    session: sessionRow.session
                }
            }
        }
    }

    footer: Column {
        id: footer
        readonly property ChatTimelineView timeline: ListView.view as ChatTimelineView
        readonly property bool hasError: timeline !== null && timeline.store ? timeline.store.hasError : false
        width: timeline ? timeline.width : 0
        topPadding: timeline && timeline.count > 0 ? 16 : 0
        spacing: 16

        Loader {
            width: parent.width
            active: footer.timeline && footer.timeline.manager ? footer.timeline.manager.isThinking : false
            visible: active
            sourceComponent: InputingMessageView { objectName: "thinkingIndicator" }
        }
        ErrorMessageView {
            width: parent.width
            visible: footer.hasError
            errorMessage: footer.hasError ? footer.timeline.store.error : ""
            onRetryRequested: footer.timeline.messageActions.retryLastMessage()
            onClearRequested: footer.timeline.messageActions.dismissError()
        }
        Item {
            objectName: "Bottom"
            width: parent.width
            height: 80
        }
    }
}
