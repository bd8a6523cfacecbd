import Tovik.Kit
import QtQuick

// One symbol of the icon table, drawn like text so it follows the font size and colour.
Text {
    property string name
    text: SystemSymbols.glyph(name)
    font.family: SystemSymbols.fontFamily
    font.pixelSize: 14
    textFormat: Text.PlainText
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
}
