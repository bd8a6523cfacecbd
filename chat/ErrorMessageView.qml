import Tovik.Kit
import Tovik.Chat
import QtQuick

// An error: the message in a red pill, then a retry and a dismiss button.
Item {
    id: row

    property string errorMessage
    signal retryRequested()
    signal clearRequested()

    implicitHeight: content.implicitHeight

    Row {
        id: content
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 8

        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: MessageRowRules.errorPillWidth(row.width, errorText.implicitWidth)
            height: errorText.height + 20
            radius: 20
            color: Theme.red

            Text {
                id: errorText
                x: 16
                y: 10
                width: parent.width - 32
                text: row.errorMessage
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 14
                font.weight: Font.Medium
                color: "white"
            }
        }

        CircleSymbolButton {
            anchors.verticalCenter: parent.verticalCenter
            symbol: "arrow.clockwise"
            Accessible.name: qsTr("Retry")
            onClicked: row.retryRequested()
        }

        CircleSymbolButton {
            anchors.verticalCenter: parent.verticalCenter
            symbol: "xmark"
            Accessible.name: qsTr("Dismiss")
            onClicked: row.clearRequested()
        }
    }
}
