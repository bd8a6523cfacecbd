import Tovik.Kit
import Tovik.Chat
import QtQuick

// The assistant's answer: its Markdown drawn straight on the chat background, left-aligned, at
// most 600 wide and never closer than 80 to the right edge. It fades and grows in when it comes
// on screen. Empty content (a live answer not yet begun) draws nothing and takes no room.
Item {
    id: row

    property string content
    property bool showActions: false
    // The per-message requests; the row draws no buttons for them.
    signal deleteRequested()
    signal copyRequested()
    signal shareRequested()

    property bool isVisible: false
    readonly property bool drawsAnswer: MessageRowRules.drawsAnswer(content)

    visible: drawsAnswer
    implicitHeight: drawsAnswer ? markdown.height + 16 : 0

    opacity: isVisible ? 1 : 0
    scale: isVisible ? 1 : 0.95
    Behavior on opacity { NumberAnimation { duration: 300; easing.type: Easing.OutQuad } }
    Behavior on scale { NumberAnimation { duration: 300; easing.type: Easing.OutQuad } }

    // Comes on screen: grow in after a short delay; never set back.
    Timer {
        id: appear
        interval: 100
        onTriggered: row.isVisible = true
    }
    onDrawsAnswerChanged: if (drawsAnswer && !isVisible) appear.start()
    Component.onCompleted: if (drawsAnswer) appear.start()

    MarkdownView {
        id: markdown
        x: 24
        y: 8
        width: MessageRowRules.answerWidth(row.width)
        markdown: row.drawsAnswer ? MessageRowRules.answerSource(row.content) : ""
        brightMode: MessageRowRules.codeBrightMode(Theme.dark)
        fontSize: 16
        codeFontSize: 16
    }
}
