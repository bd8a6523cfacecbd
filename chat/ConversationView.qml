import QtQuick
// The chat screen; a plain stand-in until the chat screen is built.
Item {
    property var viewStore
    property var onChatsClick
}
