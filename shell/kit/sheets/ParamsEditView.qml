pragma ComponentBehavior: Bound
import Tovik.Kit
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The parameter sheet: context messages, model, temperature, top-p and the two penalties of
// one conversation. It edits its own copy of the record and reports the whole record after
// every change; there is no save or cancel step. Each time it comes on screen it takes the
// conversation afresh and fetches the model list from the chat-completions service (the
// fetched names replace the five built-in ones; a failed fetch keeps them and shows why).
//
// Interface (the chat screen lays it in a Sheet while `store.showParamEditSheetView` is set):
//   store         the ConversationViewModel; the close button clears its
//                 `showParamEditSheetView`, and nothing else
//   conversation  the Conversation to edit (normally `store.conversation`); read when the
//                 sheet comes on screen, later changes do not flow into an open sheet
//   signal update(var conversation): every edited record; the chat screen hands it to
//                 `chatState.updateConversation`
// The first picker has the keyboard's focus when the sheet opens; a focused picker's box is
// drawn in the app's colour.
FocusScope {
    id: sheet
    focus: true

    property var store: null
    property var conversation: store ? store.conversation : null
    signal update(var conversation)

    // The sheet's state and rules (C++), exposed for tests.
    readonly property ParamsEditor editor: editor

    implicitWidth: 420
    implicitHeight: column.implicitHeight + 16

    // Its sliders come on screen with it: they place their knobs from the values just taken
    // (they may have been laid out while the sheet was still hidden).
    signal cameOnScreen()
    function comeOnScreen() {
        editor.open(sheet.conversation)
        cameOnScreen()
    }
    onVisibleChanged: if (visible) comeOnScreen()
    Component.onCompleted: if (visible) comeOnScreen()

    ParamsEditor {
        id: editor
        onUpdated: (edited) => sheet.update(edited)
    }

    readonly property color tint: Theme.faded(Theme.primary, 0.6)
    readonly property color textColor: Theme.blackText

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 20

        // Header: the close button at the right.
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 16
            Item { Layout.fillWidth: true }
            SqueezeButtonStyle {
                objectName: "closeButton"
                Accessible.name: "Close"
                leftPadding: 16
                rightPadding: 16
                contentItem: SystemSymbol {
                    name: "xmark"
                    font.pixelSize: 14
                    color: sheet.textColor
                }
                onClicked: if (sheet.store) sheet.store.showParamEditSheetView = false
            }
        }

        PickerRow {
            label: "Context Messages"
            pickerName: "contextPicker"
            focus: true
            choices: editor.contextChoices
            // qmllint disable type
            // (Qt 6.4's qmllint knows no 64-bit integer property type; the engine stores it so.)
            current: editor.conversation.contextMessages
            // qmllint enable type
            onPicked: (value) => editor.setContextMessages(value)
        }

        PickerRow {
            label: "Model"
            pickerName: "modelPicker"
            choices: editor.availableModels
            current: editor.conversation.model
            onPicked: (value) => editor.setModel(value)
            Layout.bottomMargin: modelListStatus.visible ? 0 : 8
        }

        // The model list's fetch: under way, or why it failed.
        Text {
            id: modelListStatus
            objectName: "modelListStatus"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: -12
            Layout.bottomMargin: 8
            visible: text.length > 0
            text: editor.modelFetchFailure.length > 0
                  ? "Could not fetch the model list: " + editor.modelFetchFailure
                  : editor.isFetchingModels ? "Fetching the model list…" : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 4
            elide: Text.ElideRight
            font.pixelSize: 12
            color: editor.modelFetchFailure.length > 0 ? Theme.red : Theme.secondaryLabel
        }

        ParameterSliderRow { label: "Temperature"; field: "temperature"; from: 0; to: 2 }
        ParameterSliderRow { label: "Top P"; field: "topP"; from: 0; to: 1 }
        ParameterSliderRow { label: "Frequency penalty"; field: "frequencyPenalty"; from: -2; to: 2 }
        ParameterSliderRow { label: "Presence penalty"; field: "presencePenalty"; from: -2; to: 2 }

        Item { Layout.fillHeight: true }
    }

    // A label and a menu picker in a thin outlined box.
    component PickerRow: FocusScope {
        id: row
        property string label
        property string pickerName
        property var choices: []
        property var current
        signal picked(var value)

        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        implicitHeight: rowLayout.implicitHeight + 8

        // A click anywhere on the row opens its picker (the picker itself takes its own clicks).
        // The picker takes the focus, as a click on it does, so Escape closes its list first.
        MouseArea {
            objectName: row.pickerName + "Row"
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: {
                picker.forceActiveFocus(Qt.MouseFocusReason)
                picker.popup.visible ? picker.popup.close() : picker.popup.open()
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: 4
            color: "transparent"
            border.width: picker.activeFocus ? 2 : 1
            border.color: picker.activeFocus ? Theme.faded(Theme.primary, 0.8) : Theme.faded(Theme.gray, 0.4)
        }
        RowLayout {
            id: rowLayout
            anchors.fill: parent
            anchors.topMargin: 4
            anchors.bottomMargin: 4
            Text {
                Layout.leftMargin: 10
                text: row.label
                textFormat: Text.PlainText
                font.pixelSize: 14
                font.weight: Font.Medium
                color: sheet.textColor
            }
            Item { Layout.fillWidth: true }
            ComboBox {
                id: picker
                objectName: row.pickerName
                focus: true
                flat: true
                model: row.choices
                // No entry is shown as chosen when the current value is not offered.
                currentIndex: row.choices.indexOf(row.current)
                displayText: currentIndex >= 0 ? String(row.choices[currentIndex]) : ""
                font.pixelSize: 14
                font.weight: Font.Medium
                // Wide enough for the longest entry.
                implicitWidth: widest.width + leftPadding + rightPadding + (indicator ? indicator.width : 0) + 12
                Text {
                    id: widest
                    visible: false
                    font: picker.font
                    text: row.choices.reduce((a, b) => String(b).length > String(a).length ? String(b) : String(a), "")
                }
                contentItem: Text {
                    leftPadding: 8
                    text: picker.displayText
                    textFormat: Text.PlainText
                    font: picker.font
                    color: sheet.tint
                    horizontalAlignment: Text.AlignRight
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }
                delegate: ItemDelegate {
                    id: choiceRow
                    required property var modelData
                    required property int index
                    width: ListView.view ? ListView.view.width : implicitWidth
                    highlighted: picker.highlightedIndex === index
                    contentItem: Text {
                        text: String(choiceRow.modelData)
                        textFormat: Text.PlainText
                        font: picker.font
                        color: choiceRow.index === picker.currentIndex ? Theme.primary : Theme.label
                        verticalAlignment: Text.AlignVCenter
                    }
                    background: Rectangle {
                        color: choiceRow.highlighted ? Theme.faded(Theme.primary, 0.15)
                                           : "transparent"
                        radius: 4
                    }
                }
                popup.background: Rectangle {
                    color: Theme.background
                    radius: 6
                    border.width: 1
                    border.color: Theme.faded(Theme.gray, 0.4)
                }
                onActivated: (index) => {
                    const value = row.choices[index]
                    // The pick set the index by hand; follow the record again from here on.
                    currentIndex = Qt.binding(() => row.choices.indexOf(row.current))
                    if (value !== row.current)
                        row.picked(value)
                }
            }
        }
    }

    // A label with the value (two decimals) over a slider bound to one field of the record.
    component ParameterSliderRow: ColumnLayout {
        id: sliderRow
        property string label
        property string field
        property real from
        property real to

        Layout.fillWidth: true
        Layout.leftMargin: 14
        Layout.rightMargin: 14
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Text {
                text: sliderRow.label
                textFormat: Text.PlainText
                font.pixelSize: 14
                font.weight: Font.Medium
                color: sheet.textColor
            }
            Item { Layout.fillWidth: true }
            Text {
                objectName: sliderRow.field + "Value"
                text: editor.formatValue(editor.conversation[sliderRow.field])
                textFormat: Text.PlainText
                font.pixelSize: 14
                font.weight: Font.Medium
                color: sheet.textColor
            }
        }
        SliderView {
            id: slider
            objectName: sliderRow.field + "Slider"
            Layout.fillWidth: true
            Layout.preferredHeight: 20
            color: Theme.gray
            from: sliderRow.from
            to: sliderRow.to
            value: editor.conversation[sliderRow.field]
            onValueEdited: (value) => editor.setParameter(sliderRow.field, value)
            Connections {
                target: sheet
                function onCameOnScreen() { slider.placeKnob() }
            }
        }
    }
}
