import Tovik.Kit
import Tovik.Chat
import QtQuick
import QtQuick.Layouts

// The card of a shared message: the conversation's title and prompt, the messages (the real
// message views, without actions) and a footer with the logo, name, slogan and QR code. The
// snapshot renderer draws it offscreen into the share picture; its width is the caller's.
//
// Interface: title (string), prompt (string), messages (list of ChatMessage).
Item {
    id: card

    property string title
    property string prompt
    property var messages: []

    implicitWidth: 560
    implicitHeight: body.implicitHeight + 32

    // The rounded card with its faint shadow, 16 in from every side.
    Rectangle {
        x: 16 - 1; y: 16 - 1
        width: parent.width - 30; height: parent.height - 30
        radius: 9
        color: Qt.rgba(0, 0, 0, 0.33)
    }
    Rectangle {
        id: background
        x: 16; y: 16
        width: parent.width - 32; height: parent.height - 32
        radius: 8
        color: Theme.background
        clip: true

        ColumnLayout {
            id: body
            width: parent.width
            spacing: 0

            Text {
                objectName: "cardTitle"
                Layout.fillWidth: true
                Layout.leftMargin: 20; Layout.rightMargin: 20; Layout.topMargin: 16
                text: card.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 16
                font.bold: true
                color: Theme.primary
            }
            Text {
                objectName: "cardPrompt"
                Layout.fillWidth: true
                Layout.leftMargin: 20; Layout.rightMargin: 20; Layout.bottomMargin: 10
                text: card.prompt
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 8
                color: Theme.faded(Theme.gray, 0.6)
            }
            Rule {}
            Item { Layout.preferredHeight: 20 }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 20
                Repeater {
                    model: card.messages
                    MessageView {
                        required property var modelData
                        Layout.fillWidth: true
                        Layout.preferredHeight: implicitHeight
                        message: modelData
                        showActions: false
                    }
                }
            }
            Item { Layout.preferredHeight: 40 }
            Rule {}
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                RoundedImage {
                    Layout.leftMargin: 16
                    Layout.preferredWidth: 40; Layout.preferredHeight: 40
                    source: BundleImages.url("promo_logo")
                    radius: 6
                }
                ColumnLayout {
                    spacing: 2
                    Text {
                        text: "Zelbit"
                        textFormat: Text.PlainText
                        font.pixelSize: 14
                        font.bold: true
                        color: Qt.rgba(Theme.label.r, Theme.label.g, Theme.label.b, 0.7)
                    }
                    Text {
                        text: "Your ultimate AI assistant"
                        textFormat: Text.PlainText
                        font.pixelSize: 10
                        color: Theme.gray
                    }
                }
                Item { Layout.fillWidth: true }
                RoundedImage {
                    Layout.margins: 16
                    Layout.preferredWidth: 40; Layout.preferredHeight: 40
                    source: BundleImages.url("zelbit_qrcode")
                    radius: 0
                }
            }
        }
    }

    component Rule: Rectangle {
        Layout.fillWidth: true
        Layout.leftMargin: 16; Layout.rightMargin: 16
        Layout.preferredHeight: 1
        color: Theme.faded(Theme.gray, 0.2)
    }
}
