import Tovik.Kit
import QtQuick

// Command output as a terminal block draws it: plain, selectable, monospaced, wrapped anywhere.
TextEdit {
    textFormat: TextEdit.PlainText
    readOnly: true
    selectByMouse: true
    wrapMode: TextEdit.WrapAnywhere
    font.family: "monospace"
    font.pixelSize: 12
    color: Theme.secondaryLabel
}
