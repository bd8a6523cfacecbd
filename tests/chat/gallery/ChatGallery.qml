import Tovik.Kit
import Tovik.Chat
import QtQuick

// The pages of the chat views gallery.
Rectangle {
    id: root

    property string page: "messages"
    property bool showEnd: false

    color: Theme.background

    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: pageLoader.item ? pageLoader.item.implicitHeight + 40 : 100
        contentY: root.showEnd ? Math.max(0, contentHeight - height) : 0

        Loader {
            id: pageLoader
            x: 0
            y: 20
            width: root.width
            source: "Gallery" + root.page.charAt(0).toUpperCase() + root.page.slice(1) + ".qml"
        }
    }
}
