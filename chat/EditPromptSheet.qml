import Tovik.Kit
import Tovik.Chat
import QtQuick

// The sheet that edits the open conversation's prompt, as the chat screen presents it: shown
// while `store.showAddConversation` is set. The form is made each time the sheet comes on screen,
// so it starts from the conversation as it is then.
//   store  the open conversation's store (ConversationViewModel)
//   signal save(var conversation): the edited record
Sheet {
    id: sheet

    property var store: null
    signal save(var conversation)

    presented: store ? store.showAddConversation : false
    onDismissed: store.showAddConversation = false

    // Qt 6.4's Loader cannot create bound components (pragma ComponentBehavior: Bound), so the
    // form reads the sheet through its context, which qmllint calls unqualified.
    // qmllint disable unqualified
    // The form answers Escape itself: it keeps typed text unless the user discards it.
    handlesEscape: true
    contentItem: Loader {
        focus: true
        active: sheet.presented
        sourceComponent: AddConversationView {
            conversation: sheet.store.conversation
            maximumHeight: sheet.availableContentHeight
            onClose: sheet.store.showAddConversation = false
            onSave: (conversation) => {
                sheet.save(conversation)
                sheet.store.showAddConversation = false
            }
        }
    }
    // qmllint enable unqualified
}
