import Tovik.Kit
import QtQuick

// One block of MarkdownView, with its list marker and quote bars. Reads the model's roles; where
// the block sits (gap above, indent, text size) comes from the model's layout rules.
Item {
    id: row

    required property string kind
    required property string html
    required property int quoteDepth
    required property int previousQuoteDepth
    required property string marker
    required property bool isTask
    required property bool isChecked
    required property bool continuesPrevious
    required property bool continuesAfter
    required property string languageLabel
    required property string copyText
    required property string shownCode
    required property var codeFormats
    required property color plainCodeColor
    required property var tableCells
    required property var tableAlignments
    required property var tableColumnWidths
    required property real spaceAbove
    required property real contentIndent
    required property real textPixelSize
    required property bool hasHeadingRule
    required property real codeTopPadding
    required property real codeBottomPadding
    required property int headingLevel
    required property real markerX
    required property real markerWidth

    property real fontSize: 16
    property real codeFontSize: 16

    implicitHeight: spaceAbove + content.height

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
        height: Math.min(content.height, row.fontSize * 1.5)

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

    Loader {
        id: content
        x: row.contentIndent
        y: row.spaceAbove
        width: row.width - x
        sourceComponent: row.kind === "code" ? codeBlock
                       : row.kind === "rule" ? rule
                       : row.kind === "table" ? table
                       : text
    }

    Component {
        id: text
        Column {
            spacing: 6
            RichTextBlock {
                width: parent.width
                html: row.html
                color: row.kind === "heading" && row.headingLevel === 6 ? Theme.secondaryLabel : Theme.label
                font.pixelSize: row.textPixelSize
                font.weight: row.kind === "heading" ? Font.DemiBold : Font.Normal
            }
            // Top-level headings are underlined by a thin rule.
            Rectangle {
                visible: row.hasHeadingRule
                width: parent.width
                height: 1
                color: Theme.hairline
            }
        }
    }

    Component {
        id: rule
        Item {
            height: 20
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                height: 2
                radius: 1
                color: Theme.hairline
            }
        }
    }

    Component {
        id: codeBlock
        ChatCodeBlock {
            languageLabel: row.languageLabel
            code: row.copyText
            shownCode: row.shownCode
            codeFormats: row.codeFormats
            plainColor: row.plainCodeColor
            hasHeader: !row.continuesPrevious
            topPadding: row.codeTopPadding
            bottomPadding: row.codeBottomPadding
            roundsTop: !row.continuesPrevious
            roundsBottom: !row.continuesAfter
            fontSize: row.codeFontSize
        }
    }

    Component {
        id: table
        MarkdownTable {
            cells: row.tableCells
            alignments: row.tableAlignments
            columnWidths: row.tableColumnWidths
            fontSize: row.fontSize
        }
    }
}
