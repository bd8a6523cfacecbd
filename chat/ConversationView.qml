import Tovik.Kit
import Tovik.Chat
import QtQuick
import QtQuick.Controls

// The chat screen. The layouts hand it the open conversation's store (`viewStore`) and the
// window's conversation state (`chatState`), and react to `chatsClick()` (the wide layout
// toggles its sidebar). The header sits on top; under it the welcome view while the chat is
// empty, else the timeline with the command card, the chip or context counter and the input
// bar at the bottom. Sheets, toasts and the approval card lie over it all. Its state and
// actions are ChatScreen's and its parts'.
Item {
    id: chat
    objectName: "conversationView"

    property var viewStore
    property ChatStateViewModel chatState
    // The window's shared moves, in which the header comes from the launch screen (none: the
    // welcome view draws its own header).
    property HeroNamespace headerMoves: null
    readonly property alias screen: chatScreen
    signal chatsClick()

    ChatScreen {
        id: chatScreen
        viewStore: chat.viewStore
        chatState: chat.chatState
    }

    Component.onCompleted: {
        timelineKept = chatScreen.hasMessages
        welcomeKept = !chatScreen.hasMessages
        bottomBar.follow()
        chatScreen.handleAppear()
        measureOnce()
    }
    onWidthChanged: measureOnce()
    onHeightChanged: measureOnce()
    property bool measured: false
    function measureOnce() {
        if (measured || width <= 0 || height <= 0)
            return
        measured = true
        chatScreen.measureSize(width, height)
    }

    // Everything but the approval card lies in this layer, which the card's backdrop frosts. Its
    // pieces join it in no fixed order, so each has its stacking order set.
    Item {
        id: screenContent
        objectName: "screenContent"
        anchors.fill: parent
    }

    // 1. Backdrop.
    Rectangle {
        parent: screenContent
        z: -1
        anchors.fill: parent
        color: Theme.background
    }

    // 2. The column: header, then welcome view or timeline.
    ChatHeaderBar {
        id: header
        parent: screenContent
        z: 1
        objectName: "chatHeader"
        width: parent.width
        height: 44
        commands: chatScreen.menuCommands
        isMainConversation: chatScreen.isMainConversation
        onConversationListRequested: chat.chatsClick()
    }

    Item {
        id: body
        parent: screenContent
        z: 2
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true

        // Qt 6.4's Loader cannot create bound components (pragma ComponentBehavior: Bound), so the
        // welcome view and the timeline read the screen's ids through their context, which qmllint
        // calls unqualified.
        // qmllint disable unqualified
        // The welcome view fades out as the chat fills and in as it empties, on the column's
        // spring (the one the screen opens with is simply there); a leaving one takes no clicks,
        // and is gone once faded out. `presence` runs from 0 (gone) to 1 (shown).
        Loader {
            id: welcomeLoader
            anchors.fill: parent
            active: chat.welcomeKept
            enabled: !chatScreen.hasMessages
            property real presence: 1
            property bool springs: true
            opacity: Math.max(0, Math.min(1, presence))
            Behavior on presence { enabled: welcomeLoader.springs; SpringMotion { response: 0.55; dampingFraction: 0.85 } }
            onPresenceChanged: if (chatScreen.hasMessages && presence === 0) chat.welcomeKept = false
            function follow() {
                if (chatScreen.hasMessages) {
                    // One that came back and has not yet faded in by a frame goes at once: its
                    // presence is still 0, so no change of it would tell it to go.
                    const unseen = presence === 0
                    presence = 0
                    if (unseen)
                        chat.welcomeKept = false
                    return
                }
                // A new one, from nothing (one still leaving goes at once).
                chat.welcomeKept = false
                springs = false
                presence = 0
                springs = true
                chat.welcomeKept = true
                presence = 1
            }
            sourceComponent: GrokWelcomeView {
                objectName: "welcomeView"
                composer: chatScreen.composer
                heroAnimation: sharedMoves
                headerMoves: chat.headerMoves
                Component.onCompleted: chatScreen.welcomeAppeared()
            }
        }

        Loader {
            id: timelineLoader
            objectName: "timelineLoader"
            width: parent.width
            // The timeline ends above the input bar and the chip or counter row, so they never
            // lie over its text; the command card opens over it only while the user picks a prompt.
            height: parent.height - Math.max(36, bottomBar.anchors.bottomMargin + chatInputPlace.height
                                                  + (promptOrCounterRow.visible ? promptOrCounterRow.height + bottomBar.spacing : 0)
                                                  + 8)
            active: chat.timelineKept
            sourceComponent: ChatTimelineView {
                id: timeline
                screen: chatScreen
                messageActions: chatScreen.messageActions
                // Moves in from the bottom edge of the column while fading in, on the column's
                // spring; leaves the same way in reverse, then is gone. `presence` runs from 0
                // (its top on the column's bottom edge, transparent) to 1 (in place).
                readonly property bool shown: chatScreen.hasMessages
                property real presence: 0
                readonly property real entryOffset: (1 - presence) * (body.height - y)
                opacity: Math.max(0, Math.min(1, presence))
                transform: Translate { y: timeline.entryOffset }
                Behavior on presence { SpringMotion { response: 0.55; dampingFraction: 0.85 } }
                Component.onCompleted: {
                    chatScreen.resetOnAppear()
                    presence = 1
                }
                onShownChanged: if (!shown) {
                    if (presence === 0)
                        chat.timelineKept = false
                    presence = 0
                }
                onPresenceChanged: if (!shown && presence === 0) chat.timelineKept = false
            }
        }
        // qmllint enable unqualified
    }

    // The timeline and the bottom bar come with the first message and go when the chat empties;
    // each stays through its exit, then leaves nothing behind. A timeline that comes back while
    // the old one still leaves is a new one.
    // So does the welcome view, the other way round. A view that comes back while the old one
    // still leaves is a new one.
    property bool timelineKept: false
    property bool welcomeKept: false
    property bool bottomBarKept: false
    Connections {
        target: chatScreen
        function onMessagesAboutToEmpty() {
            const timeline = timelineLoader.item as ChatTimelineView
            if (timeline)
                timeline.leavingRows = ItemPicture.grab(timeline)
        }
        function onHasMessagesChanged() {
            welcomeLoader.follow()
            if (!chatScreen.hasMessages)
                return
            chat.timelineKept = false
            chat.timelineKept = true
        }
    }

    // 3. The bottom bar, only under the timeline (the welcome view has its own input bar).
    Column {
        id: bottomBar
        parent: screenContent
        z: 3
        objectName: "bottomBar"
        visible: chat.bottomBarKept
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        width: parent.width
        spacing: 8

        // It enters growing from 0.98 about its centre while it rises from the bottom edge and
        // fades in; it leaves by fading out only, then is gone. (The input bar arrives by its
        // shared move, which follows its place's geometry, not these transforms.)
        readonly property bool shown: chatScreen.hasMessages
        property real arrival: 1
        property bool animates: true
        opacity: 1
        transform: [
            Scale {
                origin.x: bottomBar.width / 2
                origin.y: bottomBar.height / 2
                xScale: 0.98 + 0.02 * bottomBar.arrival
                yScale: xScale
            },
            Translate { y: (1 - bottomBar.arrival) * (bottomBar.height + bottomBar.anchors.bottomMargin) }
        ]
        Behavior on arrival { enabled: bottomBar.animates; SpringMotion { response: 0.55; dampingFraction: 0.85 } }
        Behavior on opacity { enabled: bottomBar.animates; SpringMotion { response: 0.55; dampingFraction: 0.85 } }
        onShownChanged: follow()
        function follow() {
            if (!shown) {
                if (opacity === 0)
                    chat.bottomBarKept = false
                opacity = 0
                return
            }
            if (!chat.bottomBarKept) {
                animates = false
                arrival = 0
                opacity = 0
                animates = true
                chat.bottomBarKept = true
            }
            arrival = 1
            opacity = 1
        }
        onOpacityChanged: if (!shown && opacity === 0) chat.bottomBarKept = false

        CommandCard {
            id: commandCard
            x: 16
            width: parent.width - 32
            composer: chatScreen.composer
            store: chat.viewStore
        }

        // The selected prompt's chip, else the context counter.
        Item {
            id: promptOrCounterRow
            readonly property bool showsChip: chat.viewStore !== undefined && chat.viewStore !== null
                                              && chat.viewStore.selectedPrompt !== undefined
                                              && chat.viewStore.selectedPrompt !== null
            readonly property bool showsCounter: !showsChip && chatScreen.composer.showContextCounter
            width: parent.width
            height: showsChip ? chip.height : showsCounter ? counter.height : 0
            visible: showsChip || showsCounter

            Rectangle {
                id: chip
                objectName: "selectedPromptChip"
                visible: promptOrCounterRow.showsChip
                anchors.right: parent.right
                anchors.rightMargin: 20
                width: chipRow.implicitWidth + 16
                height: chipRow.implicitHeight + 8
                radius: height / 2
                color: Theme.background
                SoftShadow { anchors.fill: parent; z: -1; radius: chip.radius }
                Row {
                    id: chipRow
                    x: 10
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: promptOrCounterRow.showsChip ? chat.viewStore.selectedPrompt.title : ""
                        textFormat: Text.PlainText
                        maximumLineCount: 1
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: Theme.faded(Theme.blackText, 0.7)
                    }
                    SqueezeButtonStyle {
                        anchors.verticalCenter: parent.verticalCenter
                        Accessible.name: "Remove prompt"
                        onClicked: chatScreen.composer.clearSelectedPrompt()
                        contentItem: SystemSymbol {
                            name: "xmark.circle.fill"
                            font.pixelSize: 16
                            color: Theme.faded(Theme.blackText, 0.8)
                        }
                    }
                }
            }

            SqueezeButtonStyle {
                id: counter
                objectName: "contextCounter"
                visible: parent.showsCounter
                anchors.right: parent.right
                anchors.rightMargin: 20
                Accessible.name: "Context " + chatScreen.composer.contextCounterText
                onClicked: chatScreen.composer.toggleNewSessionMarker()
                background: Rectangle {
                    radius: height / 2
                    color: Theme.background
                    SoftShadow { anchors.fill: parent; z: -1; radius: height / 2 }
                }
                contentItem: Row {
                    leftPadding: 6
                    rightPadding: 12
                    topPadding: 4
                    bottomPadding: 4
                    spacing: 4
                    SystemSymbol {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "clock.arrow.circlepath"
                        font.pixelSize: 14
                        color: Theme.faded(Theme.blackText, 0.7)
                    }
                    Text {
                        objectName: "contextCounterText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: chatScreen.composer.contextCounterText
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: Theme.faded(Theme.blackText, 0.7)
                    }
                }
            }
        }

        // Where the input bar stands under the timeline.
        HeroEffect {
            id: chatInputPlace
            objectName: "chatInputPlace"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(320, parent.width - 2 * chatScreen.inputSidePadding)
            heroNamespace: sharedMoves
            heroId: "chatInput"
        }
    }

    // The one input bar of the chatScreen. It stands in the welcome view's place while the chat is
    // empty and in the bottom bar's place otherwise, and glides between the two with the
    // column's spring when the chat fills or empties. Being one field, it keeps its text, cursor
    // and focus through the move, so nothing typed meanwhile is lost. It takes the inputs of the
    // host whose place it holds: the welcome view's (no pause button, the plain placeholder, no
    // command card, the focus 0.5 s after the welcome view shows) or the chat's.
    HeroNamespace { id: sharedMoves }
    HeroView {
        id: chatInputMove
        parent: screenContent
        z: 4
        objectName: "chatInputMove"
        heroNamespace: sharedMoves
        heroId: "chatInput"
        response: 0.55
        dampingFraction: 0.85
        implicitWidth: chatInput.implicitWidth
        implicitHeight: chatInput.implicitHeight
        readonly property bool inWelcome: !chatScreen.hasMessages

        GrokChatInputView {
            id: chatInput
            objectName: "chatInputBar"
            anchors.fill: parent
            behind: body
            inputText: chat.viewStore ? chat.viewStore.inputText : ""
            isSending: !chatInputMove.inWelcome && chat.viewStore ? chat.viewStore.isSending : false
            isMainConversation: !chatInputMove.inWelcome && chatScreen.isMainConversation
            showPause: !chatInputMove.inWelcome && chatScreen.tovikManager.shouldShowPauseButton
            autoFocus: chatInputMove.inWelcome
            onEdited: (text) => chat.viewStore.inputText = text
            onSendMessage: chatScreen.composer.sendMessage()
            onTextChange: (text) => {
                if (!chatInputMove.inWelcome)
                    chatScreen.composer.handleTextChange(text)
            }
            onPause: chatScreen.composer.restartAgent()
            onFieldHasFocusChanged: chatScreen.composer.isFocused = fieldHasFocus
        }
        Connections {
            target: chatScreen.composer
            function onIsFocusedChanged() {
                if (chatScreen.composer.isFocused)
                    chatInput.focusField()
            }
        }
    }

    // The chat's menu takes the keyboard while it is open. When it goes (a command chosen, or
    // dismissed), the request field gets the keyboard back at once if it had it before the menu
    // (and the menu's button) took it, so keys typed right after choosing Clear Chat reach it.
    property bool fieldHadKeysBeforeMenu: false
    function isInHeader(item: Item): bool {
        for (let part = item; part; part = part.parent) {
            if (part === header)
                return true
        }
        return false
    }
    Connections {
        target: chat.Window.window
        function onActiveFocusItemChanged() {
            const item = chat.Window.activeFocusItem
            if (item && !header.menu.visible && !chat.isInHeader(item))
                chat.fieldHadKeysBeforeMenu = chatInput.fieldHasFocus
        }
    }
    // (Given back as the menu starts to hide, before the chosen command runs, so a sheet that
    // the command opens takes the keyboard from there.)
    Connections {
        target: header.menu
        function onAboutToHide() {
            if (chat.fieldHadKeysBeforeMenu)
                chatInput.focusField()
        }
    }

    // Sheets.
    EditPromptSheet {
        store: chat.viewStore
        onSave: (conversation) => chat.chatState.updateConversation(conversation)
    }

    ParamsSheet {
        id: paramsSheet
        store: chat.viewStore
        onUpdate: (conversation) => chat.chatState.updateConversation(conversation)
    }

    // The clear-messages alert (only other code sets its flag), in the kit's alert panel like the
    // sidebar's clear-conversations alert.
    ConfirmationAlert {
        id: clearAlert
        objectName: "clearMessagesAlert"
        parent: Overlay.overlay
        anchors.centerIn: parent
        title: "Are you sure to clean all messages?"
        actionText: "Sure"
        cancelText: "Cancel"
        readonly property bool presented: chat.viewStore ? chat.viewStore.showClearMessageAlert : false
        onPresentedChanged: presented ? open() : close()
        onConfirmed: chatScreen.menuCommands.confirmClearMessages()
        onClosed: if (presented) chatScreen.menuCommands.cancelClearMessages()
    }

    // Toasts and the preview of a shared message picture.
    ToastHost { parent: screenContent; z: 5; target: chat.viewStore; property: "toast" }
    ShareMessagesImageOverlay {
        parent: screenContent
        z: 6
        anchors.fill: parent
        shareMessageSnapshot: chat.viewStore ? chat.viewStore.shareSnapshot : null
        onClose: chat.viewStore.shareSnapshot = undefined
        onSave: (image) => chatScreen.exportActions.saveImage(image)
    }
    ToastHost { parent: screenContent; z: 7; target: chat.viewStore; property: "saveImageToast" }

    // The approval card, in front of everything (loaded, so read through its context like the
    // views above).
    // qmllint disable unqualified
    Loader {
        anchors.fill: parent
        z: 1000
        active: chatScreen.approval.isApprovalShown
        sourceComponent: ApprovalDialog {
            objectName: "approvalDialog"
            behind: screenContent
            title: chatScreen.approval.approvalTitle
            message: chatScreen.approval.approvalMessage
            hasCommand: chatScreen.approval.approvalHasCommand
            command: chatScreen.approval.approvalCommand
            decided: chatScreen.approval.isApprovalDecided
            onApprove: chatScreen.approval.chooseApproval(true)
            onDeny: chatScreen.approval.chooseApproval(false)
        }
    }
    // qmllint enable unqualified
}
