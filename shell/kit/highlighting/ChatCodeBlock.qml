import Tovik.Kit
import QtQuick
import QtQuick.Controls

// One fenced code block of an answer, or one piece of a long one: the code in a sideways-scrolling
// panel, with the language (or "code") and a copy button laid over the top of the first piece.
// The header does not scroll. The code is plain text coloured by format ranges; lines too long
// to show end in a mark, and the copy button copies the whole code.
Item {
    id: block

    property string languageLabel: "code"
    property string code            // the whole code, what the copy button copies
    property string shownCode       // what this piece shows
    property var codeFormats        // its colours (CodeText::Formats)
    property color plainColor: Theme.label
    property bool hasHeader: true
    property real topPadding: 16 + 20
    property real bottomPadding: 16
    property bool roundsTop: true
    property bool roundsBottom: true
    property real fontSize: 16

    implicitHeight: scroller.height

    // The panel; a piece that joins another has square corners on that side.
    Item {
        anchors.fill: parent
        clip: true
        Rectangle {
            y: block.roundsTop ? 0 : -radius
            width: parent.width
            height: parent.height + (block.roundsTop ? 0 : radius) + (block.roundsBottom ? 0 : radius)
            radius: 8
            color: Theme.codeBackground
        }
    }

    Flickable {
        id: scroller
        width: parent.width
        height: codeText.height + block.topPadding + block.bottomPadding
        contentWidth: Math.max(width, codeText.implicitWidth + 32)
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        // Dragging selects text; the bar and the wheel scroll.
        interactive: false
        clip: true

        ScrollBar.horizontal: ScrollBar {
            policy: scroller.contentWidth > scroller.width ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        TextEdit {
            id: codeText
            x: 16
            y: block.topPadding
            readOnly: true
            selectByMouse: true
            persistentSelection: false
            textFormat: TextEdit.PlainText
            text: block.shownCode
            wrapMode: TextEdit.NoWrap
            font.family: "monospace"
            font.pixelSize: block.fontSize
            color: block.plainColor
            selectionColor: Theme.selection
            selectedTextColor: Theme.label
        }

        CodeTextFormats {
            document: codeText.textDocument
            formats: block.codeFormats
        }

        // A sideways turn of the wheel (or Shift with the wheel) scrolls the code; every other
        // turn goes on to the list around the answer.
        WheelPassThrough {
            anchors.fill: parent
            flickable: scroller
            orientation: Qt.Horizontal
        }
    }

    Item {
        id: header
        visible: block.hasHeader
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 16
        anchors.rightMargin: 12
        anchors.topMargin: 12
        height: Math.max(languageText.implicitHeight, copyButton.implicitHeight)

        Text {
            id: languageText
            anchors.left: parent.left
            anchors.right: copyButton.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: block.languageLabel
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 13
            color: Theme.secondaryLabel
        }

        CopyButton {
            id: copyButton
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            onCopyRequested: Pasteboard.copyToPasteboard(block.code)
        }
    }
}
