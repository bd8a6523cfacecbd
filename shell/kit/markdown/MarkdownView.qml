import Tovik.Kit
import QtQuick

// An answer's Markdown drawn with the chat theme: body text at 16, headings, lists with task
// boxes, quotes, tables, rules and code blocks with their header and copy button. Text is
// selectable; links open only when they are web or mail links, in the browser.
// A short answer builds all its blocks; a long one builds only the blocks the window shows
// (and a little around them) as the list around it scrolls, and fills in over a few frames
// (see MarkdownBlockModel).
Item {
    id: view

    property alias markdown: blocks.markdown
    property bool brightMode: !Theme.dark
    property real fontSize: 16
    property real codeFontSize: 16
    readonly property alias blockModel: blocks

    implicitHeight: shape.item ? shape.height : 0
    height: implicitHeight

    MarkdownBlockModel {
        id: blocks
        brightMode: view.brightMode
    }

    Loader {
        id: shape
        width: view.width
        sourceComponent: blocks.isLarge ? lazyBlocks : allBlocks
    }

    // Qt 6.4's Loader cannot create bound components (pragma ComponentBehavior: Bound), so
    // this file's components read its ids through their context, which qmllint calls unqualified.
    // qmllint disable unqualified
    Component {
        id: allBlocks
        Column {
            width: view.width
            Repeater {
                // Let go of the model at once when the answer grows long (the old view is
                // deleted only later and must not build the new rows).
                model: blocks.isLarge ? null : blocks
                delegate: MarkdownBlockChooser {
                    blockWidth: view.width
                    blockModel: blocks
                    fontSize: view.fontSize
                    codeFontSize: view.codeFontSize
                }
            }
        }
    }

    Component {
        id: lazyBlocks
        // Builds only the blocks in sight (and some around them) and places every block by its
        // height, estimated until it is first built.
        MarkdownBlockColumn {
            id: column
            width: view.width
            blocks: view.blockModel.isLarge ? view.blockModel : null
            Repeater {
                model: column.shownBlocks
                delegate: MarkdownBlockChooser {
                    blockWidth: view.width
                    blockModel: view.blockModel
                    fontSize: view.fontSize
                    codeFontSize: view.codeFontSize
                }
            }
        }
    }
    // qmllint enable unqualified
}
