import Tovik.Kit
import Tovik.Chat
import QtQuick

// The row of one chat message, chosen by its role: the session divider, the user's bubble or the
// assistant's Markdown answer. The per-message requests are passed on, never drawn.
Item {
    id: view

    property var message: ({ role: "", content: "" })
    property bool showActions: false
    signal deleteRequested()
    signal copyRequested()
    signal shareRequested()

    readonly property int rowKind: MessageRowRules.rowKind(message ? message.role : "")
    readonly property string content: message ? message.content : ""

    implicitWidth: 600
    implicitHeight: row.implicitHeight

    // The rows are made here and handed the message's values below, so they reach nothing of
    // this view by themselves.
    Loader {
        id: row
        width: view.width
        sourceComponent: view.rowKind === MessageRowRules.NewSession ? divider
                       : view.rowKind === MessageRowRules.User ? userBubble
                       : answer
    }
    Component { id: divider; NewSessionMessageView {} }
    Component { id: userBubble; MineMessageView {} }
    Component { id: answer; ZelbitMessageView {} }

    readonly property bool rowHasText: row.item !== null && view.rowKind !== MessageRowRules.NewSession
    Binding { target: row.item; property: "content"; value: view.content; when: view.rowHasText }
    Binding { target: row.item; property: "showActions"; value: view.showActions; when: view.rowHasText }
    Connections {
        target: view.rowHasText ? row.item : null
        ignoreUnknownSignals: true
        function onDeleteRequested() { view.deleteRequested() }
        function onCopyRequested() { view.copyRequested() }
        function onShareRequested() { view.shareRequested() }
    }
}
