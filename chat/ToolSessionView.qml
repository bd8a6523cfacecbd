import Tovik.Kit
import Tovik.Chat
import QtQuick
import QtQuick.Controls

// A terminal block: the command after a "$" sign, its output as it streams in (a bounded tail,
// with a note of what is left out), and "Executing…" with a blinking cursor while it runs.
Item {
    id: block

    // A ToolSession of the live buffer; command, chunks and isComplete may be set instead.
    property var session
    property alias command: terminal.command
    property alias chunks: terminal.chunks
    property alias isComplete: terminal.isComplete
    property bool isVisible: false

    onSessionChanged: if (session) terminal.setSession(session)

    implicitHeight: panel.height
    opacity: isVisible ? 1 : 0
    scale: isVisible ? 1 : 0.98
    Behavior on opacity { NumberAnimation { duration: 250; easing.type: Easing.OutQuad } }
    Behavior on scale { NumberAnimation { duration: 250; easing.type: Easing.OutQuad } }

    Timer {
        interval: 50
        running: true
        onTriggered: block.isVisible = true
    }

    TerminalBlockModel { id: terminal }

    Rectangle {
        id: panel
        x: 24
        width: Math.max(0, Math.min(560, block.width - 24))
        height: content.height + 20
        radius: 10
        color: Qt.rgba(1, 1, 1, terminal.fillOpacity(Theme.dark))
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, terminal.borderOpacity(Theme.dark))

        // The light scheme's outline, just outside the white border.
        Rectangle {
            objectName: "outline"
            anchors.fill: parent
            anchors.margins: -1
            radius: parent.radius + 1
            color: "transparent"
            visible: terminal.outlineOpacity(Theme.dark) > 0
            border.width: 1
            border.color: Qt.rgba(0, 0, 0, terminal.outlineOpacity(Theme.dark))
        }

        Column {
            id: content
            x: 12
            y: 10
            width: panel.width - 24
            spacing: 8

            Row {
                width: parent.width
                spacing: 8
                Text {
                    id: prompt
                    text: "$"
                    textFormat: Text.PlainText
                    font.family: "monospace"
                    font.pixelSize: 12
                    font.bold: true
                    color: Theme.secondaryLabel
                }
                TextEdit {
                    width: parent.width - prompt.width - 8
                    text: terminal.commandText
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    // Between words where it can: a word longer than the line breaks anywhere.
                    wrapMode: TextEdit.Wrap
                    font.family: "monospace"
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: Theme.label
                }
            }

            Column {
                visible: terminal.hasOutput
                width: parent.width
                spacing: 4

                Text {
                    visible: terminal.omittedNote !== ""
                    width: parent.width
                    text: terminal.omittedNote
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 11
                    font.italic: true
                    color: Theme.secondaryLabel
                }

                Item {
                    width: parent.width
                    height: outputArea.height

                    // The tail as pages of whole lines (one page once the command has ended); only
                    // the pages in sight get a view, so new output lays out what it changes in sight.
                    ListView {
                        id: outputArea
                        objectName: "outputArea"
                        width: parent.width
                        height: Math.min(220, contentHeight)
                        boundsBehavior: Flickable.StopAtBounds
                        flickableDirection: Flickable.VerticalFlick
                        interactive: false
                        clip: true
                        cacheBuffer: 0
                        reuseItems: true
                        model: terminal.pages
                        // No current page: a list keeps its current item built wherever it is,
                        // and moves an unseen highlight to it at 400 points a second, a frame at
                        // a time, whenever pages come or go (for seconds after a long output,
                        // with nothing on screen changing).
                        currentIndex: -1
                        highlightFollowsCurrentItem: false

                        // The area keeps its place in the tail as output changes (the top of the
                        // tail until the user scrolls), as one view of the whole tail would: the
                        // list would keep its place among the pages instead.
                        property real offsetInTail: 0
                        property bool keeping: false
                        onContentYChanged: if (!keeping) offsetInTail = contentY - originY
                        function keepPlace() {
                            keeping = true
                            forceLayout()
                            if (offsetInTail <= 0)
                                positionViewAtBeginning()
                            else
                                contentY = Math.min(originY + offsetInTail, originY + Math.max(0, contentHeight - height))
                            keeping = false
                        }
                        Connections {
                            target: terminal
                            function onOutputChanged() { outputArea.keepPlace() }
                            function onIsCompleteChanged() { outputArea.keepPlace() }
                        }

                        ScrollBar.vertical: ScrollBar {
                            policy: outputArea.contentHeight > outputArea.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                        }

                        delegate: TerminalOutputText {
                            required property string pageText
                            width: ListView.view.width - 10
                            text: pageText
                            ListView.onPooled: visible = false
                            ListView.onReused: visible = true
                        }
                    }

                    // The wheel scrolls the output while it can move; output that fits, or a
                    // turn past its top or end, lets the wheel go on to the timeline.
                    WheelPassThrough {
                        anchors.fill: parent
                        flickable: outputArea
                        orientation: Qt.Vertical
                    }
                }
            }

            Row {
                visible: !terminal.isComplete
                spacing: 6
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Executing…")
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    color: Theme.secondaryLabel
                }
                Loader {
                    anchors.verticalCenter: parent.verticalCenter
                    active: !terminal.isComplete
                    sourceComponent: BlinkingCursor {}
                }
            }
        }
    }
}
