import Tovik.Kit
import QtQuick

// An answer's Markdown drawn with the chat theme: body text at 16, headings, lists with task
// boxes, quotes, tables, rules and code blocks with their header and copy button. Text is
// selectable; links open only when they are web or mail links, in the browser. A long answer
// fills in over a few frames (see MarkdownBlockModel).
Column {
    id: view

    property alias markdown: blocks.markdown
    property bool brightMode: !Palette.dark
    property real fontSize: 16
    property real codeFontSize: 16
    readonly property alias blockModel: blocks

    spacing: 0

    MarkdownBlockModel {
        id: blocks
        brightMode: view.brightMode
    }

    Repeater {
        model: blocks
        delegate: MarkdownBlockView {
            width: view.width
            fontSize: view.fontSize
            codeFontSize: view.codeFontSize
        }
    }
}
