import Tovik.Kit
import Tovik.Chat
import QtQuick

Column {
    spacing: 16

    MessageView {
        width: parent.width
        message: ({ role: "user", content: "  Scan my Downloads folder for malware \n" })
    }
    MessageView {
        width: parent.width
        message: ({ role: "user", content: "Check my network security too: list the open ports, the services behind them, and anything that listens on all interfaces. Keep it short, please." })
    }
    MessageView {
        width: parent.width
        message: ({ role: "new_session", content: "" })
    }
    MessageView {
        width: parent.width
        message: ({ role: "assistant", content: "I found **3 files** worth a look. Details below." })
    }
    InputingMessageView {
        width: parent.width
    }
    ErrorMessageView {
        width: parent.width
        errorMessage: "Network error: the request timed out."
    }
}
