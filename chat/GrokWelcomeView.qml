import Tovik.Kit
import Tovik.Chat
import QtQuick
import QtQuick.Controls

// The empty chat: the header in its welcome size, six suggestion capsules in two rows, an input
// bar that takes the focus by itself, and the terms and privacy links. A capsule sends its
// request at once.
Item {
    id: welcome

    property ConversationViewState screenState
    readonly property var store: screenState ? screenState.viewStore : null
    readonly property alias inputBar: input

    Component.onCompleted: if (screenState) screenState.welcomeAppeared()

    Rectangle { anchors.fill: parent; color: Palette.background }

    // The input bar and the footer stay in sight at the bottom. Above them the header and the
    // suggestions keep their gaps while they fit; in a short window the gaps and the paddings give
    // way first, down to small floors, and only then does that upper part scroll.
    readonly property real headerPadding: SuggestionItems.headerBottomPadding(height)
    readonly property real suggestionsPadding: SuggestionItems.suggestionsBottomPadding(height)
    readonly property real upperRoom: height - bottomPart.height
    readonly property real upperContent: header.height + suggestions.height
    // Above the header, under it, under the suggestions, above the input bar.
    readonly property var gaps: SuggestionItems.welcomeGaps(upperRoom - upperContent, headerPadding, suggestionsPadding)

    Flickable {
        id: scroll
        objectName: "welcomeScroll"
        anchors.top: parent.top
        anchors.bottom: bottomPart.top
        width: parent.width
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight)
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            width: scroll.width
            readonly property real sidePadding: SuggestionItems.sidePadding(welcome.width)

            Item { width: 1; height: welcome.gaps[0] }

            AppHeaderView {
                id: header
                anchors.horizontalCenter: parent.horizontalCenter
                size: AppHeaderSize.Welcome
                showAnimation: true
                geometryWidth: welcome.width
            }
            Item { width: 1; height: welcome.gaps[1] }

            Column {
                id: suggestions
                anchors.horizontalCenter: parent.horizontalCenter
                width: parent.width - 2 * column.sidePadding
                spacing: 16
                Repeater {
                    model: 2
                    Row {
                        id: suggestionRow
                        readonly property int rowIndex: index
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: 12
                        Repeater {
                            model: 3
                            CapsuleSuggestionButton {
                                readonly property int position: suggestionRow.rowIndex * 3 + index
                                readonly property var item: SuggestionItems.items[position]
                                width: Math.min(implicitWidth, (suggestions.width - 24) / 3)
                                title: item.title
                                symbol: item.icon
                                animationDelay: SuggestionItems.animationDelay(position)
                                onClicked: welcome.screenState.handleSuggestionTap(position)
                            }
                        }
                    }
                }
            }
            Item { width: 1; height: welcome.gaps[2] + welcome.gaps[3] }
        }
    }

    Column {
        id: bottomPart
        anchors.bottom: parent.bottom
        width: parent.width

        GrokChatInputView {
            id: input
            objectName: "welcomeInputBar"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(320, parent.width - 2 * column.sidePadding)
            inputText: welcome.store ? welcome.store.inputText : ""
            isSending: false
            isMainConversation: false
            showPause: false
            autoFocus: true
            onEdited: (text) => welcome.store.inputText = text
            onSendMessage: welcome.screenState.sendMessage()
            onPause: welcome.screenState.restartAgent()
        }
        Item { width: 1; height: 16 }

        Row {
            id: footer
            objectName: "welcomeFooter"
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 4
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("By using Kelvane, you agree to our")
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: Qt.rgba(Palette.secondaryLabel.r, Palette.secondaryLabel.g, Palette.secondaryLabel.b, 0.7)
            }
            SqueezeButtonStyle {
                anchors.verticalCenter: parent.verticalCenter
                contentItem: Text {
                    text: qsTr("Terms")
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: Qt.rgba(Palette.label.r, Palette.label.g, Palette.label.b, 0.8)
                }
                onClicked: ProductPages.openTermsOfUsePage()
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("and")
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: Qt.rgba(Palette.secondaryLabel.r, Palette.secondaryLabel.g, Palette.secondaryLabel.b, 0.7)
            }
            SqueezeButtonStyle {
                anchors.verticalCenter: parent.verticalCenter
                contentItem: Text {
                    text: qsTr("Privacy Policy")
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: Qt.rgba(Palette.label.r, Palette.label.g, Palette.label.b, 0.8)
                }
                onClicked: ProductPages.openPrivacyPolicyPage()
            }
        }
        Item { width: 1; height: 24 }
    }
}
