import Tovik.Kit
import QtQuick
import QtQuick.Controls

// A Markdown table (or one piece of a long one): header row in bold, thin cell borders, alternate
// rows tinted. A table wider than the answer scrolls sideways (a sideways turn of the wheel or
// touchpad, Shift with the wheel, or the scroll bar shown under it while it is too wide); a drag
// selects text. Only the cells in sight are built, so a table of many columns costs no more
// than the part of it on screen.
TableView {
    id: scroller

    property var cells: []        // the cells row by row: { text, rich, header, striped }
    property var alignments: []   // Qt.AlignLeft / AlignHCenter / AlignRight per column
    property var columnWidths: [] // shared by all pieces of a long table, so columns line up
    property real fontSize: 16
    // The sideways position shared by all pieces of a long table (null: the table's own), and
    // whether this piece shows the table's scroll bar (its last piece does).
    property MarkdownTableScroll scroll: null
    property bool showsScrollBar: true

    readonly property int columnCount: alignments.length

    readonly property bool overflows: contentWidth > width + 0.5

    // Laid out only when it polishes: until then, as tall as its rows of one line each. The
    // scroll bar, while there is one, lies under the rows.
    implicitHeight: (contentHeight > 0 ? contentHeight : cellModel.estimatedHeight)
                    + (overflows && showsScrollBar ? sideways.implicitHeight : 0)
    height: implicitHeight
    contentWidth: cellModel.totalWidth
    flickableDirection: Flickable.HorizontalFlick
    boundsBehavior: Flickable.StopAtBounds
    // Dragging selects text; the bar and the wheel scroll.
    interactive: false

    ScrollBar.horizontal: ScrollBar {
        id: sideways
        objectName: "tableScrollBar"
        policy: scroller.overflows && scroller.showsScrollBar ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
    }

    // The pieces of a long table move together: a move of any piece goes to the shared position,
    // and every piece, built now or later, follows it.
    onContentXChanged: shareMove()
    function shareMove() {
        if (scroll)
            scroll.x = contentX
    }
    function followShared() {
        if (scroll && Math.abs(contentX - scroll.x) > 0.5)
            contentX = scroll.x
    }
    Connections {
        target: scroller.scroll
        function onXChanged() { scroller.followShared() }
    }
    Component.onCompleted: followShared()

    // A sideways turn of the wheel (or Shift with the wheel) scrolls the table; every other turn
    // goes on to the list around the answer.
    WheelPassThrough {
        z: 1
        width: scroller.contentWidth
        height: scroller.height
        flickable: scroller
        orientation: Qt.Horizontal
        onScrolled: scroller.shareMove()
    }
    clip: true
    columnSpacing: -1
    rowSpacing: -1
    columnWidthProvider: (column) => cellModel.columnWidth(column)
    rowHeightProvider: (row) => cellModel.rowHeight(row)

    model: MarkdownTableModel {
        id: cellModel
        columns: scroller.columnCount
        columnWidths: scroller.columnWidths
        cells: scroller.cells
        lineHeight: lineMetrics.height
        // With the heights the reshaped cells tell, in one layout for the whole turn.
        onCellsReshaped: relayoutSoon.restart()
    }

    FontMetrics {
        id: lineMetrics
        font.pixelSize: scroller.fontSize
    }

    // Neighbouring cells overlap by their 1-pixel border, so every line is drawn once.
    // Qt 6.4's Loader cannot create bound components (pragma ComponentBehavior: Bound), so
    // this file's components read its ids through their context, which qmllint calls unqualified.
    // qmllint disable unqualified
    delegate: Rectangle {
        id: cell
        required property string text
        required property bool rich
        required property bool header
        required property bool striped
        required property real columnWidth
        required property int row
        required property int column
        readonly property int alignment: scroller.alignments[column] ?? Qt.AlignLeft

        implicitWidth: columnWidth
        // Until its text is made, a cell is one line high.
        implicitHeight: (cellText.item ? cellText.height : cellModel.lineHeight) + 12
        // Made, changed, or reused for another cell: the row learns the cell's height.
        function tellHeight() {
            if (cellModel.noteCellHeight(row, column, implicitHeight))
                relayoutSoon.restart()
        }
        onImplicitHeightChanged: tellHeight()
        onRowChanged: tellHeight()
        onColumnChanged: tellHeight()
        Component.onCompleted: tellHeight()
        color: striped ? Theme.tableStripe : "transparent"
        border.width: 1
        border.color: Theme.tableBorder

        // A cell comes with its text, in the frame that shows it (a long answer builds only the
        // rows in sight, and the table only the columns in sight).
        Loader {
            id: cellText
            x: 13
            y: 6
            // The column's own width, not the cell's: the row's height is asked before the
            // table gives the cell its size.
            width: Math.max(0, cell.columnWidth - 26)
            sourceComponent: RichTextBlock {
                width: cellText.width
                textFormat: cell.rich ? TextEdit.RichText : TextEdit.PlainText
                html: cell.text
                font.pixelSize: scroller.fontSize
                font.weight: cell.header ? Font.DemiBold : Font.Normal
                horizontalAlignment: cell.alignment === Qt.AlignHCenter ? TextEdit.AlignHCenter
                                   : cell.alignment === Qt.AlignRight ? TextEdit.AlignRight
                                   : TextEdit.AlignLeft
            }
        }
    }
    // qmllint enable unqualified

    // Rows take the heights of cells whose text came or changed, once for all the cells of a
    // turn of the event loop (the timer goes with the table; a deferred call would not).
    Timer {
        id: relayoutSoon
        interval: 0
        onTriggered: scroller.relayout()
    }

    // Laying out is immediate, so only a table already laid out is laid out again (one still
    // being made would lay out before its model is whole).
    function relayout() {
        if (rows > 0)
            forceLayout()
        followShared()
    }
}
