import Tovik.Kit
import QtQuick

// The settings scene: a window with no content.
Window {
    width: 420
    height: 300
    title: "Settings"
    color: Theme.background
}
