import Tovik.Kit
import QtQuick

// One block of MarkdownView, with its list marker and quote bars. Reads the model's roles.
Item {
    id: row

    required property int index
    required property string kind
    required property string html
    required property int headingLevel
    required property int listDepth
    required property int quoteDepth
    required property int previousQuoteDepth
    required property bool followsCodeBlock
    required property string marker
    required property bool isTask
    required property bool isChecked
    required property bool continuesList
    required property string languageLabel
    required property string code
    required property string highlightedCode
    required property var tableCells
    required property var tableAlignments

    property real fontSize: 16
    property real codeFontSize: 16

    readonly property real quoteIndent: 16
    readonly property real listIndent: 26
    // A code block keeps 16 below it; otherwise the larger of the two blocks' margins applies.
    readonly property real spaceAbove: index === 0 ? 0
                                       : Math.max(followsCodeBlock ? 16 : 0,
                                                  continuesList ? 4
                                                  : kind === "heading" ? (headingLevel <= 2 ? 24 : 16)
                                                  : 12)
    readonly property real contentX: quoteDepth * quoteIndent + listDepth * listIndent

    implicitHeight: spaceAbove + content.height

    // Quote bars run through the gap above when the block before is in the same quote.
    Repeater {
        model: row.quoteDepth
        Rectangle {
            required property int index
            x: index * row.quoteIndent
            y: row.previousQuoteDepth > index ? 0 : row.spaceAbove
            width: 3
            height: row.height - y
            radius: 1.5
            color: Palette.dark ? Qt.rgba(1, 1, 1, 0.18) : Qt.rgba(0, 0, 0, 0.15)
        }
    }

    // The list marker, right-aligned in the indent before the content.
    Item {
        visible: row.marker !== ""
        x: row.contentX - row.listIndent
        y: row.spaceAbove
        width: row.listIndent - 6
        height: Math.min(content.height, row.fontSize * 1.5)

        Text {
            visible: !row.isTask
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: row.marker
            textFormat: Text.PlainText
            font.pixelSize: row.fontSize
            color: Palette.label
        }

        Rectangle {
            visible: row.isTask
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 14
            height: 14
            radius: 3
            color: row.isChecked ? (Palette.dark ? "#2f81f7" : "#0969da") : "transparent"
            border.width: row.isChecked ? 0 : 1
            border.color: Palette.secondaryLabel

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
        x: row.contentX + (row.quoteDepth > 0 ? 0 : 0)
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
                color: row.kind === "heading" && row.headingLevel === 6 ? Palette.secondaryLabel : Palette.label
                font.pixelSize: row.kind !== "heading" ? row.fontSize
                                : [32, 24, 20, 16, 14, 13.6][Math.max(0, Math.min(5, row.headingLevel - 1))]
                font.weight: row.kind === "heading" ? Font.DemiBold : Font.Normal
            }
            // Top-level headings are underlined by a thin rule.
            Rectangle {
                visible: row.kind === "heading" && row.headingLevel <= 2
                width: parent.width
                height: 1
                color: Palette.dark ? Qt.rgba(1, 1, 1, 0.12) : Qt.rgba(0, 0, 0, 0.10)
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
                color: Palette.dark ? Qt.rgba(1, 1, 1, 0.14) : Qt.rgba(0, 0, 0, 0.10)
            }
        }
    }

    Component {
        id: codeBlock
        ChatCodeBlock {
            languageLabel: row.languageLabel
            code: row.code
            highlightedCode: row.highlightedCode
            fontSize: row.codeFontSize
        }
    }

    Component {
        id: table
        MarkdownTable {
            cells: row.tableCells
            alignments: row.tableAlignments
            fontSize: row.fontSize
        }
    }
}
