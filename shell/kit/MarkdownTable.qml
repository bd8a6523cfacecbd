import Tovik.Kit
import QtQuick

// A Markdown table (or one piece of a long one): header row in bold, thin cell borders, alternate
// rows tinted. A table wider than the answer scrolls sideways, and only the cells in sight are
// built, so a table of many columns costs no more than the part of it on screen.
TableView {
    id: scroller

    property var cells: []        // the cells row by row: { text, rich, header, striped }
    property var alignments: []   // Qt.AlignLeft / AlignHCenter / AlignRight per column
    property var columnWidths: [] // shared by all pieces of a long table, so columns line up
    property real fontSize: 16

    readonly property int columnCount: alignments.length

    // Laid out only when it polishes: until then, as tall as its rows of one line each.
    implicitHeight: contentHeight > 0 ? contentHeight : cellModel.estimatedHeight
    height: implicitHeight
    contentWidth: cellModel.totalWidth
    flickableDirection: Flickable.HorizontalFlick
    boundsBehavior: Flickable.StopAtBounds
    interactive: contentWidth > width
    clip: true
    columnWidthProvider: (column) => cellModel.columnWidth(column)

    model: MarkdownTableModel {
        id: cellModel
        columns: scroller.columnCount
        columnWidths: scroller.columnWidths
        cells: scroller.cells
        lineHeight: lineMetrics.height
        // Laying out is immediate: only a table already laid out is laid out again (one that is
        // still being made would lay out before its model is whole).
        onCellsReshaped: if (scroller.rows > 0) scroller.forceLayout()
    }

    FontMetrics {
        id: lineMetrics
        font.pixelSize: scroller.fontSize
    }

    // Each cell draws its left and top edges; the last column and row close the frame.
    delegate: Rectangle {
        id: cell
        required property string text
        required property bool rich
        required property bool header
        required property bool striped
        required property real columnWidth
        required property bool lastColumn
        required property bool lastRow
        required property int column
        readonly property int alignment: scroller.alignments[column] ?? Qt.AlignLeft

        implicitWidth: columnWidth
        implicitHeight: cellText.height + 12
        color: striped ? Palette.tableStripe : "transparent"

        Rectangle { width: 1; height: parent.height; color: Palette.tableBorder }
        Rectangle { width: parent.width; height: 1; color: Palette.tableBorder }
        Rectangle { visible: cell.lastColumn; x: parent.width - 1; width: 1; height: parent.height; color: Palette.tableBorder }
        Rectangle { visible: cell.lastRow; y: parent.height - 1; width: parent.width; height: 1; color: Palette.tableBorder }

        RichTextBlock {
            id: cellText
            x: 13
            y: 6
            // The column's own width, not the cell's: the row's height is asked before the
            // table gives the cell its size.
            width: Math.max(0, cell.columnWidth - 26)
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
