import Tovik.Kit
import QtQuick

// One block of MarkdownView around its content: the quote bars and the list marker. Each kind of
// block (see MarkdownBlockChooser) puts its content at (contentIndent, spaceAbove),
// `contentWidth` wide, and gives its height as `contentHeight`. Where the block sits (gap above,
// indent, marker place) comes from the model's layout rules.
Item {
    id: row

    // Which block of the answer it is: a long answer's view places the block by it.
    required property int blockRow
    required property int quoteDepth
    required property int previousQuoteDepth
    required property string marker
    required property bool isTask
    required property bool isChecked
    required property real spaceAbove
    required property real contentIndent
    required property real markerX
    required property real markerWidth

    property real fontSize: 16
    property real contentHeight: 0
    readonly property real contentWidth: width - contentIndent

    implicitHeight: spaceAbove + contentHeight

    // Quote bars run through the gap above when the block before is in the same quote.
    QuoteBars {
        visible: row.quoteDepth > 0
        width: row.contentIndent
        height: row.height
        depth: row.quoteDepth
        joinedDepth: row.previousQuoteDepth
        barTop: row.spaceAbove
        color: Theme.quoteBar
    }

    // The list marker, right-aligned in the indent before the content.
    Item {
        visible: row.marker !== ""
        x: row.markerX
        y: row.spaceAbove
        width: row.markerWidth
        height: Math.min(row.contentHeight, row.fontSize * 1.5)

        Text {
            visible: !row.isTask
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: row.marker
            textFormat: Text.PlainText
            font.pixelSize: row.fontSize
            color: Theme.label
        }

        Rectangle {
            visible: row.isTask
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 14
            height: 14
            radius: 3
            color: row.isChecked ? Theme.checkedBox : "transparent"
            border.width: row.isChecked ? 0 : 1
            border.color: Theme.secondaryLabel

            SystemSymbol {
                anchors.centerIn: parent
                visible: row.isChecked
                name: "checkmark"
                font.pixelSize: 12
                color: "white"
            }
        }
    }
}
