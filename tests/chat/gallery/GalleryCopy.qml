import Tovik.Kit
import Tovik.Chat
import QtQuick

Column {
    spacing: 16

    Row {
        x: 24
        spacing: 40
        CopyButton { id: normal }
        CopyButton {
            id: copied
            Component.onCompleted: copied.clicked()
        }
    }

    ChatCodeBlock {
        x: 24
        width: 560
        languageLabel: "bash"
        code: "ls -la ~/Downloads"
        shownCode: "ls -la ~/Downloads"
    }
}
