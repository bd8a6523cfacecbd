import Tovik.Kit
import QtQuick
import QtQuick.Controls

// One fenced code block of an answer: the coloured code in a sideways-scrolling panel, with the
// language (or "code") and a copy button laid over its top. The header does not scroll.
Item {
    id: block

    property string languageLabel: "code"
    property string code            // the raw code, what the copy button copies
    property string highlightedCode // escaped rich text from the highlighter
    property real fontSize: 16

    implicitHeight: scroller.height

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: Qt.rgba(Palette.secondaryLabel.r, Palette.secondaryLabel.g, Palette.secondaryLabel.b,
                       Palette.secondaryLabel.a * 0.05)
    }

    Flickable {
        id: scroller
        width: parent.width
        height: codeText.height + 16 + 16 + 20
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
            y: 16 + 20
            readOnly: true
            selectByMouse: true
            persistentSelection: false
            textFormat: TextEdit.RichText
            text: block.highlightedCode
            wrapMode: TextEdit.NoWrap
            font.family: "monospace"
            font.pixelSize: block.fontSize
            selectionColor: Palette.dark ? "#3f638b" : "#b3d7ff"
            selectedTextColor: Palette.label
        }

        // A sideways turn of the wheel (or Shift with the wheel) scrolls the code; every other
        // turn goes on to the list around the answer. A MouseArea, since it can let a wheel
        // event pass on (a WheelHandler keeps every one it sees). Presses reach the text below.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.NoButton
            onWheel: (wheel) => {
                const delta = wheel.angleDelta.x !== 0 ? wheel.angleDelta.x
                            : (wheel.modifiers & Qt.ShiftModifier) ? wheel.angleDelta.y : 0
                const limit = Math.max(0, scroller.contentWidth - scroller.width)
                const target = Math.max(0, Math.min(limit, scroller.contentX - delta))
                if (target === scroller.contentX) {
                    wheel.accepted = false
                    return
                }
                scroller.contentX = target
            }
        }
    }

    Item {
        id: header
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
            color: Palette.secondaryLabel
        }

        CopyButton {
            id: copyButton
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            copy: function () { Pasteboard.copyToPasteboard(block.code) }
        }
    }
}
