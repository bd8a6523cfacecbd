import Tovik.Kit
import QtQuick

// The full-window preview of a message picture, with a close and a save button. With no
// picture it draws nothing and takes no input.
//
// Interface (the chat screen lays it over the conversation, filling the window):
//   shareMessageSnapshot  the picture (a QImage, normally `store.shareSnapshot`), or nothing
//   signal close():            the close button; the chat screen clears `store.shareSnapshot`
//   signal save(var image):    the save button, with the very picture being previewed; the chat
//                              screen calls `exportActions.saveImage(image)`
Item {
    id: overlay

    property var shareMessageSnapshot: null
    signal close()
    signal save(var image)

    // Kept for the view's own use; nothing draws with it.
    property bool isSharing: false

    readonly property bool showsSnapshot: picture.hasImage
    visible: showsSnapshot

    // Backdrop: dims the window and swallows clicks and drags, so nothing behind reacts.
    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.816)
        MouseArea {
            anchors.fill: parent
            preventStealing: true
            acceptedButtons: Qt.AllButtons
            onWheel: (wheel) => wheel.accepted = true
        }
    }

    Column {
        id: stack
        anchors.centerIn: parent
        spacing: 0

        Item {
            // The picture scaled to fit: at most 560 wide and what the window leaves in height.
            readonly property real maxWidth: Math.min(560, overlay.width - 32)
            readonly property real maxHeight: Math.max(0, overlay.height - 32 - 36 - 16 - 32)
            readonly property real fit: picture.implicitWidth > 0 && picture.implicitHeight > 0
                ? Math.min(1, maxWidth / picture.implicitWidth, maxHeight / picture.implicitHeight) : 1
            width: picture.implicitWidth * fit + 32
            height: picture.implicitHeight * fit + 32
            anchors.horizontalCenter: parent.horizontalCenter

            SnapshotImage {
                id: picture
                objectName: "snapshotPicture"
                anchors.fill: parent
                anchors.margins: 16
                image: overlay.shareMessageSnapshot
            }
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 20
            bottomPadding: 16

            SqueezeButtonStyle {
                objectName: "closeButton"
                Accessible.name: "Close"
                contentItem: SystemSymbol {
                    name: "xmark.circle.fill"
                    width: 36; height: 36
                    font.pixelSize: 36
                    color: "white"
                }
                onClicked: overlay.close()
            }
            SqueezeButtonStyle {
                objectName: "saveButton"
                Accessible.name: "Save"
                contentItem: SystemSymbol {
                    name: "arrow.down.to.line.circle.fill"
                    width: 36; height: 36
                    font.pixelSize: 36
                    color: "white"
                }
                onClicked: overlay.save(overlay.shareMessageSnapshot)
            }
        }
    }
}
