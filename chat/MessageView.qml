import Tovik.Kit
import Tovik.Chat
import QtQuick

// The row of one chat message, chosen by its role: the session divider, the user's bubble or the
// assistant's Markdown answer. The per-message actions are kept and handed on, never drawn.
Item {
    id: view

    property var message: ({ role: "", content: "" })
    property var deleteAction: null
    property var copyAction: null
    property var shareAction: null
    property bool showActions: false

    readonly property string rowKind: MessageRowRules.rowKind(message ? message.role : "")
    readonly property string content: message ? message.content : ""

    implicitWidth: 600
    implicitHeight: row.item ? row.item.implicitHeight : 0

    Loader {
        id: row
        width: view.width
        sourceComponent: view.rowKind === "newSession" ? divider
                       : view.rowKind === "user" ? userBubble
                       : answer
    }

    Component {
        id: divider
        NewSessionMessageView {}
    }

    Component {
        id: userBubble
        MineMessageView {
            content: view.content
            deleteAction: view.deleteAction
            copyAction: view.copyAction
            shareAction: view.shareAction
            showActions: view.showActions
        }
    }

    Component {
        id: answer
        ZelbitMessageView {
            content: view.content
            deleteAction: view.deleteAction
            copyAction: view.copyAction
            shareAction: view.shareAction
            showActions: view.showActions
        }
    }
}
