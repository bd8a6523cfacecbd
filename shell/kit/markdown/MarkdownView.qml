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
                    fontSize: view.fontSize
                    codeFontSize: view.codeFontSize
                }
            }
        }
    }

    Component {
        id: lazyBlocks
        Item {
            id: lazyArea
            width: view.width
            implicitHeight: list.contentHeight

            VisibleArea {
                id: shown
                item: lazyArea
            }

            // A list as tall as the shown part of the answer, moved along with it; its content
            // is scrolled to the same place, so it builds just the blocks in view.
            ListView {
                id: list
                y: shown.top
                width: view.width
                height: Math.max(1, shown.bottom - shown.top)
                interactive: false
                cacheBuffer: 400
                model: blocks.isLarge ? blocks : null
                delegate: MarkdownBlockChooser {
                    blockWidth: view.width
                    fontSize: view.fontSize
                    codeFontSize: view.codeFontSize
                }

                function follow() {
                    const wanted = y + originY
                    if (Math.abs(contentY - wanted) > 0.5)
                        contentY = wanted
                }
                onYChanged: follow()
                onOriginYChanged: follow()
                onContentYChanged: follow()
                onContentHeightChanged: follow()
            }
        }
    }
    // qmllint enable unqualified
}
