import Tovik.Kit
import QtQuick

// Selectable, wrapping text for our own escaped rich text. Links open only through LinkPolicy.
TextEdit {
    id: textBlock

    property string html

    text: html
    textFormat: TextEdit.RichText
    readOnly: true
    selectByMouse: true
    wrapMode: TextEdit.Wrap
    color: Theme.label
    font.pixelSize: 16
    selectionColor: Theme.selection
    selectedTextColor: Theme.label

    onLinkActivated: (link) => LinkPolicy.open(link)

    HoverHandler {
        cursorShape: textBlock.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.IBeamCursor
    }
}
