import Tovik.Kit
import QtQuick
import QtQuick.Templates as T

// A small context menu in the app's look with one destructive entry: the symbol and the text in
// red. `triggered` is emitted when it is chosen.
T.Menu {
    id: menu

    property string symbol: "trash"
    property string actionText: "Delete"
    signal triggered()

    padding: 4
    implicitWidth: 160
    implicitHeight: contentItem.implicitHeight + 2 * padding

    background: Rectangle {
        radius: 8
        color: Theme.background
        border.width: 1
        border.color: Theme.faded(Theme.gray, 0.25)
    }

    contentItem: ListView {
        implicitHeight: contentHeight
        model: menu.contentModel
        interactive: false
        clip: true
    }

    T.MenuItem {
        id: entry
        objectName: "destructiveEntry"
        implicitWidth: 152
        implicitHeight: 30
        hoverEnabled: true
        contentItem: Row {
            leftPadding: 10
            spacing: 8
            SystemSymbol {
                anchors.verticalCenter: parent.verticalCenter
                name: menu.symbol
                font.pixelSize: 15
                color: Theme.red
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: menu.actionText
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: Theme.red
            }
        }
        background: Rectangle {
            radius: 6
            color: entry.hovered ? Theme.faded(Theme.red, 0.12) : "transparent"
        }
        onTriggered: { menu.triggered(); menu.close() }
    }
}
