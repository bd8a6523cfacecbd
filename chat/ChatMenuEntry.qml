import Tovik.Kit
import QtQuick
import QtQuick.Controls

// One command of the chat menu: its symbol and title; a destructive one is drawn in red.
MenuItem {
    id: entry

    property string symbol
    property bool destructive: false

    implicitHeight: 30
    contentItem: Row {
        spacing: 10
        leftPadding: 4
        SystemSymbol {
            anchors.verticalCenter: parent.verticalCenter
            name: entry.symbol
            font.pixelSize: 16
            width: 18
            color: entry.destructive ? Theme.red : Theme.label
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: entry.text
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: entry.destructive ? Theme.red : Theme.label
        }
    }
    background: Rectangle {
        radius: 6
        color: entry.highlighted ? Theme.faded(Theme.primary, 0.15) : "transparent"
    }
}
