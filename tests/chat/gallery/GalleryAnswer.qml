import Tovik.Kit
import Tovik.Chat
import QtQuick

Column {

    MessageView {
        width: parent.width
        message: ({ role: "assistant", content:
"## Scan results\n\n" +
"The scan of `~/Downloads` is done. Here is what I found, with *emphasis*, **strong** text, ~~old advice~~ and a [link](https://example.com).\n\n" +
"### Next steps\n\n" +
"1. Quarantine the flagged files\n" +
"2. Re-run the scan\n" +
"   - with `--deep`\n" +
"   - and a fresh signature list\n\n" +
"- [x] Downloads scanned\n" +
"- [ ] Desktop scanned\n\n" +
"| File | Size | Verdict |\n" +
"|:-----|-----:|:-------:|\n" +
"| invoice.pdf.exe | 412 KB | **malware** |\n" +
"| setup.dmg | 88 MB | clean |\n" +
"| notes.txt | 2 KB | clean |\n\n" +
"> Files in quarantine can be restored at any time.\n> Nothing is deleted.\n\n" +
"---\n\n" +
"```swift\n" +
"struct ScanView: View {\n" +
"    @State private var count = 3 // flagged\n" +
"    var body: some View {\n" +
"        Text(\"Found \\(count) files\").padding(.horizontal)\n" +
"    }\n" +
"}\n" +
"```\n\n" +
"```python\n" +
"import hashlib\n\n" +
"def sha256(path: str) -> str:\n" +
"    \"\"\"Hash a file in 64 KB blocks.\"\"\"\n" +
"    digest = hashlib.sha256()\n" +
"    with open(path, 'rb') as f:\n" +
"        for block in iter(lambda: f.read(65536), b''):\n" +
"            digest.update(block)\n" +
"    return digest.hexdigest()\n" +
"```\n\n" +
"```\n" +
"find ~/Downloads -type f -name '*.exe' -print0 | xargs -0 shasum -a 256   # a long line that needs sideways scrolling\n" +
"```\n" })
    }
}
