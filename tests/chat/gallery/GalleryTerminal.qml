import Tovik.Kit
import Tovik.Chat
import QtQuick

Column {
    spacing: 16

    function lines(count) {
        let text = ""
        for (let i = 1; i <= count; ++i)
            text += "/Users/me/Downloads/file-" + i + ".bin: OK\n"
        return text
    }

    ToolSessionView {
        width: parent.width
        command: "  bash -lc 'clamscan -r ~/Downloads'\n"
        // Chunks cut in the middle of lines, joined as they came.
        chunks: ["Scanning /Users/me/Downl", "oads/invoice.pdf.exe\nScanning /Users/me/Downloads/se", "tup.dmg\n"]
        isComplete: false
    }

    ToolSessionView {
        width: parent.width
        command: "bash -lc 'find ~/Downloads -type f -exec shasum {} +'"
        chunks: [lines(3000), "----------- SCAN SUMMARY -----------\nScanned files: 3002\nInfected files: 1\n"]
        isComplete: true
    }
}
