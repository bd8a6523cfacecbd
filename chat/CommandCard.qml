pragma ComponentBehavior: Bound
import Tovik.Kit
import Tovik.Chat
import QtQuick

// The command card above the input bar: the stored prompts matching the text after the leading
// space, one row each; a row picks its prompt. The card is as tall as its list, at most 180, and
// a longer list scrolls inside it.
Item {
    id: card
    objectName: "commandCard"

    required property ChatComposer composer
    // The open conversation's store, whose matching prompts are listed.
    required property var store

    visible: composer.showCommandCard
    height: composer.commandCardMaxHeight

    SoftShadow { anchors.fill: parent; radius: 12 }
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Theme.background
        clip: true

        Flickable {
            anchors.fill: parent
            contentHeight: promptList.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            Column {
                id: promptList
                width: parent.width
                onImplicitHeightChanged: card.composer.commnadCardHeight = implicitHeight
                Component.onCompleted: card.composer.commnadCardHeight = implicitHeight
                Item { width: 1; height: 4 }
                Repeater {
                    id: prompts
                    model: card.store ? card.store.matchingPromptModel : null
                    delegate: Column {
                        id: promptEntry
                        required property int index
                        required property string title
                        required property var conversation
                        width: promptList.width
                        SqueezeButtonStyle {
                            objectName: "promptRow"
                            width: parent.width
                            onClicked: card.composer.selectPrompt(promptEntry.conversation)
                            background: Rectangle { color: Theme.background }
                            contentItem: Text {
                                leftPadding: 16
                                rightPadding: 16
                                topPadding: 8
                                bottomPadding: 8
                                text: promptEntry.title
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                font.pixelSize: 12
                                font.weight: Font.Medium
                                color: Theme.faded(Theme.blackText, 0.5)
                            }
                        }
                        Rectangle {
                            objectName: "promptDivider"
                            visible: promptEntry.index < prompts.count - 1
                            width: parent.width
                            height: 1
                            color: Theme.gray
                        }
                    }
                }
                Item { width: 1; height: 4 }
            }
        }
    }
}
