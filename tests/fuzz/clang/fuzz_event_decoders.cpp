// libFuzzer target: every input, read as UTF-8 and also as raw UTF-16, is one agent event line.
// The whole-line decoder, the fast decoder and the streaming scanner in front of the fast decoder
// (fed in pieces whose size the input chooses) must give the same event; any difference aborts.
//
//   build/tests/fuzz/clang-build/fuzz_event_decoders -max_len=4096 corpus/

#include "Diagnostics.h"
#include "EventDecodings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void expectAgreement(const QString &line, qsizetype pieceSize)
{
    using namespace EventDecodings;
    static CodexEventDecoder decoder;  // reused, as the stream parser reuses its own
    const CodexEvent whole = CodexEvent::fromRawLine(line);
    const QString expected = describe(whole);
    const QString fast = describe(decoder.decode(line));
    const bool scannable = isScannable(line);
    const QString scanned = scannable ? describe(scanAndDecode(line, pieceSize, decoder), Raw::ignored) : QString();
    if (fast == expected && (!scannable || scanned == describe(whole, Raw::ignored)))
        return;
    std::fprintf(stderr, "line: %s\npiece size: %lld\nwhole line:\n%s\nfast:\n%s\nscanned:\n%s\n",
                 qPrintable(line), static_cast<long long>(pieceSize), qPrintable(expected), qPrintable(fast),
                 qPrintable(scanned));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = [] { Diagnostics::setEnabled(false); return true; }();
    (void)quiet;
    if (size == 0)
        return 0;
    // The first byte chooses the piece size; the rest is the line.
    const qsizetype pieceSize = 1 + data[0] % 16;
    const auto *text = reinterpret_cast<const char *>(data + 1);
    const qsizetype length = qsizetype(size - 1);
    expectAgreement(QString::fromUtf8(text, length), pieceSize);
    // As UTF-16 too, to reach lone surrogates and characters that UTF-8 input rarely makes.
    QString utf16(length / 2, Qt::Uninitialized);
    std::memcpy(utf16.data(), text, size_t(utf16.size()) * sizeof(QChar));  // the input may be unaligned
    expectAgreement(utf16, pieceSize);
    return 0;
}
