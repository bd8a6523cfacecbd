import Tovik.Kit
import QtQuick

// A confirmation of a destructive action: the symbol in red, the question, then "Cancel" and
// the action in red. "Cancel" has the focus when it opens, so Return confirms only once the
// user has moved the focus to the action (Tab); Escape cancels. `confirmed` is emitted for the
// action; either button closes the alert.
AlertDialog {
    id: alert

    property string actionText: "Sure"
    property string cancelText: "Cancel"
    signal confirmed()

    symbol: "trash"
    symbolColor: Theme.red
    width: Math.min(340, parent ? parent.width - 48 : 340)
    buttons: [{text: cancelText, kind: "cancel"}, {text: actionText, kind: "destructive"}]
    initialFocusIndex: 0
    onChosen: (index) => { if (index === 1) alert.confirmed() }
}
