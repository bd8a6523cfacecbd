pragma ComponentBehavior: Bound
import Tovik.Kit
import Tovik.Chat
import QtQuick
import QtQuick.Controls

// The empty chat: the header in its welcome size, six suggestion capsules in two rows, the place
// of the chat screen's input bar (which takes the focus by itself here), and the terms and privacy
// links. A capsule sends its request at once.
Item {
    id: welcome

    required property ChatComposer composer
    // The chat screen's namespace of shared moves, in which this view holds the input bar's place.
    property HeroNamespace heroAnimation
    // The window's shared moves, in which the header comes from the launch screen.
    property HeroNamespace headerMoves: null

    Rectangle { id: backdrop; anchors.fill: parent; color: Theme.background }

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
        // The gap above the input bar lies outside the scrolling part: scrolled content stops
        // short of the bar, never under it.
        anchors.bottom: bottomPart.top
        anchors.bottomMargin: welcome.gaps[3]
        width: parent.width
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight)
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        // Shown whenever the upper part scrolls, so a capsule row under the input bar is seen to
        // be reachable.
        ScrollBar.vertical: ScrollBar {
            objectName: "welcomeScrollBar"
            policy: scroll.contentHeight > scroll.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
        }

        Column {
            id: column
            width: scroll.width
            readonly property real sidePadding: SuggestionItems.sidePadding(welcome.width)

            Item { width: 1; height: welcome.gaps[0] }

            // The window's one header moves in here from the launch screen (shared move
            // "appHeader" in the window's namespace); without one, the place draws the header.
            AppHeaderPlace {
                id: header
                objectName: "welcomeHeaderPlace"
                anchors.horizontalCenter: parent.horizontalCenter
                headerSize: AppHeaderSize.Welcome
                geometryWidth: welcome.width
                heroNamespace: welcome.headerMoves
            }
            Item { width: 1; height: welcome.gaps[1] }

            // Two rows of three where the labels fit whole; else more rows of fewer capsules.
            SuggestionRows {
                id: suggestions
                objectName: "suggestions"
                anchors.horizontalCenter: parent.horizontalCenter
                width: parent.width - 2 * column.sidePadding
                spacing: 12
                rowSpacing: 16
                maximumPerRow: 3
                Repeater {
                    model: SuggestionItems.items
                    CapsuleSuggestionButton {
                        required property int index
                        required property var modelData
                        title: modelData.title
                        symbol: modelData.icon
                        animationDelay: SuggestionItems.animationDelay(index)
                        behind: backdrop
                        onClicked: welcome.composer.handleSuggestionTap(index)
                    }
                }
            }
            Item { width: 1; height: welcome.gaps[2] }
        }
    }

    Column {
        id: bottomPart
        anchors.bottom: parent.bottom
        width: parent.width

        // The input bar's place: the chat screen's one input bar stands here while this view
        // shows, and moves in and out of it (shared move "chatInput" in `heroAnimation`).
        HeroEffect {
            id: inputPlace
            objectName: "welcomeInputPlace"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(320, parent.width - 2 * column.sidePadding)
            heroNamespace: welcome.heroAnimation
            heroId: "chatInput"
        }
        Item { width: 1; height: 16 }

        // The terms and privacy links. One centred line where it fits; else the sentence and the
        // links each take a centred line of their own, and the sentence wraps in a narrower space.
        Item {
            id: footer
            objectName: "welcomeFooter"
            readonly property real room: parent.width - 2 * column.sidePadding
            readonly property bool oneLine: intro.implicitWidth + 4 + links.implicitWidth <= room
            anchors.horizontalCenter: parent.horizontalCenter
            width: oneLine ? intro.width + 4 + links.width : Math.max(intro.width, links.width)
            height: oneLine ? Math.max(intro.height, links.height) : intro.height + links.height

            Text {
                id: intro
                objectName: "welcomeFooterSentence"
                x: footer.oneLine ? 0 : (footer.width - width) / 2
                y: footer.oneLine ? (footer.height - height) / 2 : 0
                width: Math.min(implicitWidth, footer.room)
                text: qsTr("By using Kelvane, you agree to our")
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 12
                color: Qt.rgba(Theme.secondaryLabel.r, Theme.secondaryLabel.g, Theme.secondaryLabel.b, 0.7)
            }
            Row {
                id: links
                x: footer.oneLine ? intro.width + 4 : (footer.width - width) / 2
                y: footer.oneLine ? (footer.height - height) / 2 : intro.height
                spacing: 4
                SqueezeButtonStyle {
                    anchors.verticalCenter: parent.verticalCenter
                    contentItem: Text {
                        text: qsTr("Terms")
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        font.weight: Font.Medium
                        color: Qt.rgba(Theme.label.r, Theme.label.g, Theme.label.b, 0.8)
                    }
                    onClicked: ProductPages.openTermsOfUsePage()
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("and")
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: Qt.rgba(Theme.secondaryLabel.r, Theme.secondaryLabel.g, Theme.secondaryLabel.b, 0.7)
                }
                SqueezeButtonStyle {
                    anchors.verticalCenter: parent.verticalCenter
                    contentItem: Text {
                        text: qsTr("Privacy Policy")
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        font.weight: Font.Medium
                        color: Qt.rgba(Theme.label.r, Theme.label.g, Theme.label.b, 0.8)
                    }
                    onClicked: ProductPages.openPrivacyPolicyPage()
                }
            }
        }
        Item { width: 1; height: 24 }
    }
}
