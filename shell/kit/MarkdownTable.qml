import Tovik.Kit
import QtQuick
import QtQuick.Layouts

// A Markdown table (or one piece of a long one): header row in bold, thin cell borders, alternate
// rows tinted. A table wider than the answer scrolls sideways.
Flickable {
    id: scroller

    property var cells: []        // the cells row by row: { text, rich, header, striped }
    property var alignments: []   // Qt.AlignLeft / AlignHCenter / AlignRight per column
    property var columnWidths: [] // shared by all pieces of a long table, so columns line up
    property real fontSize: 16

    readonly property int columnCount: alignments.length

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
            model: scroller.cells
            Rectangle {
                id: cell
                required property int index
                required property var modelData
                readonly property int alignment: scroller.alignments[index % scroller.columnCount]

                Layout.fillHeight: true
                Layout.preferredWidth: scroller.columnWidths[index % scroller.columnCount]
                implicitHeight: cellText.height + 12
                color: modelData.striped ? Palette.tableStripe : "transparent"
                border.width: 1
                border.color: Palette.tableBorder

                RichTextBlock {
                    id: cellText
                    x: 13
                    y: 6
                    width: parent.width - 26
                    textFormat: cell.modelData.rich ? TextEdit.RichText : TextEdit.PlainText
                    html: cell.modelData.text
                    font.pixelSize: scroller.fontSize
                    font.weight: cell.modelData.header ? Font.DemiBold : Font.Normal
                    horizontalAlignment: cell.alignment === Qt.AlignHCenter ? TextEdit.AlignHCenter
                                       : cell.alignment === Qt.AlignRight ? TextEdit.AlignRight
                                       : TextEdit.AlignLeft
                }
            }
        }
    }
}
