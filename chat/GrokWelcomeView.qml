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

    Flickable {
        id: scroll
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight)
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            width: scroll.width
            height: scroll.contentHeight
            readonly property real sidePadding: SuggestionItems.sidePadding(welcome.width)
            readonly property real fixedHeight: header.height + SuggestionItems.headerBottomPadding(welcome.height)
                                                + suggestions.height + SuggestionItems.suggestionsBottomPadding(welcome.height)
                                                + input.height + 16 + footer.height + 24
            readonly property real freeHeight: Math.max(60, height - fixedHeight)

            Item { width: 1; height: Math.max(40, column.freeHeight - 20) }

            AppHeaderView {
                id: header
                anchors.horizontalCenter: parent.horizontalCenter
                size: AppHeaderSize.Welcome
                showAnimation: true
                geometryWidth: welcome.width
            }
            Item { width: 1; height: SuggestionItems.headerBottomPadding(welcome.height) }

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
            Item { width: 1; height: SuggestionItems.suggestionsBottomPadding(welcome.height) }

            Item { width: 1; height: 20 }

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
        }
    }
}
