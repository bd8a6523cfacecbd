import QtQuick
import QtQuick.Window
import Tovik.Kit
import Tovik.Chat

Window {
    width: 600; height: 500
    minimumWidth: 600; minimumHeight: 500
    visible: true
    title: "Tovik"
    ConversationView { anchors.fill: parent }
}
