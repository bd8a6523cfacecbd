import Tovik.Kit
import Tovik.Chat
import QtQuick

// The user's message: a translucent rounded bubble at the right, at most 480 wide, never closer
// than 80 to the row's left end. The text is selectable.
Item {
    id: row

    property string content
    property bool showActions: false
    // The per-message requests; the row draws no buttons for them.
    signal deleteRequested()
    signal copyRequested()
    signal shareRequested()

    readonly property string shownText: MessageRowRules.userText(content)

    implicitHeight: bubble.height

    // The natural width of the text, to size a short bubble narrow.
    Text {
        id: measure
        visible: false
        text: row.shownText
        textFormat: Text.PlainText
        font: bubbleText.font
    }

    Rectangle {
        id: bubble
        anchors.right: parent.right
        anchors.rightMargin: 24
        width: MessageRowRules.bubbleWidth(row.width, measure.implicitWidth)
        height: bubbleText.height + 24
        radius: 18
        // The ultra-thin material: a faint wash over the background.
        color: Theme.bubbleFill
        border.width: 0.5
        border.color: Theme.faded(Theme.label, 0.15)

        TextEdit {
            id: bubbleText
            x: 16
            y: 12
            width: bubble.width - 32
            text: row.shownText
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font.pixelSize: 15
            color: Theme.label
            selectionColor: Theme.selection
            selectedTextColor: Theme.label
        }
    }
}
