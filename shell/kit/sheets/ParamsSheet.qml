import Tovik.Kit
import QtQuick

// The parameter sheet as the chat screen presents it: shown while `store.showParamEditSheetView`
// is set, one fixed height of 480 with a drag indicator, its content at least 350 wide. The
// content is made each time the sheet comes on screen, so it takes the conversation as it is then
// and its sliders place their knobs from those values when they get their size.
//   store  the open conversation's store (ConversationViewModel)
//   signal update(var conversation): every edited record
Sheet {
    id: sheet

    property var store: null
    signal update(var conversation)

    presented: store ? store.showParamEditSheetView : false
    onDismissed: store.showParamEditSheetView = false
    fixedHeight: 480
    showsDragIndicator: true

    // Qt 6.4's Loader cannot create bound components (pragma ComponentBehavior: Bound), so
    // this file's components read its ids through their context, which qmllint calls unqualified.
    // qmllint disable unqualified
    contentItem: Loader {
        focus: true
        active: sheet.presented
        sourceComponent: ParamsEditView {
            objectName: "paramsEditView"
            width: Math.max(350, implicitWidth)
            store: sheet.store
            onUpdate: (conversation) => sheet.update(conversation)
        }
    }
    // qmllint enable unqualified
}
