pragma ComponentBehavior: Bound
import Tovik.Kit
import QtQuick
import Qt.labs.qmlmodels

// The delegate of a MarkdownView block, picked by the block's kind: each kind takes only the
// roles it draws, inside the quote bars and list marker every block has (MarkdownBlockView).
DelegateChooser {
    id: chooser

    property real blockWidth
    // The answer's blocks: the pieces of a long table share its sideways scroll through it.
    property MarkdownBlockModel blockModel: null
    property real fontSize: 16
    property real codeFontSize: 16

    role: "blockKind"

    DelegateChoice {
        roleValue: MarkdownBlockKind.Paragraph
        MarkdownBlockView {
            id: paragraph
            required property string html
            required property real textPixelSize

            width: chooser.blockWidth
            fontSize: chooser.fontSize
            contentHeight: paragraphText.height

            RichTextBlock {
                id: paragraphText
                x: paragraph.contentIndent
                y: paragraph.spaceAbove
                width: paragraph.contentWidth
                html: paragraph.html
                font.pixelSize: paragraph.textPixelSize
            }
        }
    }

    DelegateChoice {
        roleValue: MarkdownBlockKind.Heading
        MarkdownBlockView {
            id: heading
            required property string html
            required property real textPixelSize
            required property int headingLevel
            required property bool hasHeadingRule

            width: chooser.blockWidth
            fontSize: chooser.fontSize
            contentHeight: headingColumn.height

            Column {
                id: headingColumn
                x: heading.contentIndent
                y: heading.spaceAbove
                width: heading.contentWidth
                spacing: 6
                RichTextBlock {
                    width: headingColumn.width
                    html: heading.html
                    color: heading.headingLevel === 6 ? Theme.secondaryLabel : Theme.label
                    font.pixelSize: heading.textPixelSize
                    font.weight: Font.DemiBold
                }
                // Top-level headings are underlined by a thin rule.
                Rectangle {
                    visible: heading.hasHeadingRule
                    width: headingColumn.width
                    height: 1
                    color: Theme.hairline
                }
            }
        }
    }

    DelegateChoice {
        roleValue: MarkdownBlockKind.CodeBlock
        MarkdownBlockView {
            id: codePiece
            required property string languageLabel
            required property string copyText
            required property string shownCode
            required property var codeFormats
            required property color plainCodeColor
            required property bool continuesPrevious
            required property bool continuesAfter
            required property real codeTopPadding
            required property real codeBottomPadding

            width: chooser.blockWidth
            fontSize: chooser.fontSize
            contentHeight: codeBlock.height

            ChatCodeBlock {
                id: codeBlock
                x: codePiece.contentIndent
                y: codePiece.spaceAbove
                width: codePiece.contentWidth
                languageLabel: codePiece.languageLabel
                code: codePiece.copyText
                shownCode: codePiece.shownCode
                codeFormats: codePiece.codeFormats
                plainColor: codePiece.plainCodeColor
                hasHeader: !codePiece.continuesPrevious
                topPadding: codePiece.codeTopPadding
                bottomPadding: codePiece.codeBottomPadding
                roundsTop: !codePiece.continuesPrevious
                roundsBottom: !codePiece.continuesAfter
                fontSize: chooser.codeFontSize
            }
        }
    }

    DelegateChoice {
        roleValue: MarkdownBlockKind.Rule
        MarkdownBlockView {
            id: rule

            width: chooser.blockWidth
            fontSize: chooser.fontSize
            contentHeight: 20

            Rectangle {
                x: rule.contentIndent
                y: rule.spaceAbove + 9
                width: rule.contentWidth
                height: 2
                radius: 1
                color: Theme.hairline
            }
        }
    }

    DelegateChoice {
        roleValue: MarkdownBlockKind.Table
        MarkdownBlockView {
            id: table
            required property var tableCells
            required property var tableAlignments
            required property var tableColumnWidths
            required property int tableRow
            required property bool continuesAfter

            width: chooser.blockWidth
            fontSize: chooser.fontSize
            contentHeight: tableView.height

            MarkdownTable {
                id: tableView
                x: table.contentIndent
                y: table.spaceAbove
                width: table.contentWidth
                cells: table.tableCells
                alignments: table.tableAlignments
                columnWidths: table.tableColumnWidths
                fontSize: table.fontSize
                scroll: chooser.blockModel ? chooser.blockModel.tableScroll(table.tableRow) : null
                showsScrollBar: !table.continuesAfter
            }
        }
    }
}
