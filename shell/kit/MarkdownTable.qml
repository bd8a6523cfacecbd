import Tovik.Kit
import QtQuick
import QtQuick.Layouts

// A Markdown table: header row in bold, thin cell borders, alternate rows tinted. A table wider
// than the answer scrolls sideways.
Flickable {
    id: scroller

    property var cells: []        // rows of escaped rich-text cells
    property bool hasHeader: true // row 0 is the header (a later piece of a long table has none)
    property var alignments: []   // Qt.AlignLeft / AlignHCenter / AlignRight per column
    property real fontSize: 16

    readonly property int columnCount: cells.length > 0 ? cells[0].length : 0

    height: grid.implicitHeight
    contentWidth: grid.implicitWidth
    contentHeight: grid.implicitHeight
    flickableDirection: Flickable.HorizontalFlick
    boundsBehavior: Flickable.StopAtBounds
    interactive: contentWidth > width
    clip: true

    GridLayout {
        id: grid
        columns: Math.max(1, scroller.columnCount)
        columnSpacing: -1
        rowSpacing: -1

        Repeater {
            model: scroller.cells.length * scroller.columnCount
            Rectangle {
                id: cell
                required property int index
                readonly property int rowIndex: Math.floor(index / scroller.columnCount)
                readonly property int columnIndex: index % scroller.columnCount

                Layout.fillWidth: true
                Layout.fillHeight: true
                implicitWidth: Math.min(cellText.implicitWidth, 320) + 26
                implicitHeight: cellText.height + 12
                readonly property bool isHeader: scroller.hasHeader && rowIndex === 0
                color: !isHeader && rowIndex % 2 === (scroller.hasHeader ? 0 : 1) ? Palette.tableStripe : "transparent"
                border.width: 1
                border.color: Palette.tableBorder

                RichTextBlock {
                    id: cellText
                    x: 13
                    y: 6
                    width: parent.width - 26
                    html: scroller.cells[cell.rowIndex][cell.columnIndex]
                    font.pixelSize: scroller.fontSize
                    font.weight: cell.isHeader ? Font.DemiBold : Font.Normal
                    horizontalAlignment: scroller.alignments[cell.columnIndex] === Qt.AlignHCenter ? TextEdit.AlignHCenter
                                       : scroller.alignments[cell.columnIndex] === Qt.AlignRight ? TextEdit.AlignRight
                                       : TextEdit.AlignLeft
                }
            }
        }
    }
}
