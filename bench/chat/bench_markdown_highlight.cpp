// A 100 KB answer with 20 code blocks: Markdown to blocks, then the code of every block
// highlighted. Parse and highlight are reported apart, and together as the model does it.
// Also the parse of tables, whose column widths are measured in the cell fonts.
#include "ChatCodeSyntaxHighlighter.h"
#include "CodeHighlightQueue.h"
#include "HighlightJsEngine.h"
#include "MarkdownBlockModel.h"
#include "MarkdownParser.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

namespace {

const char *const languages[] = {"python", "bash", "swift", "json", "javascript", "cpp", "yaml", "c", "diff", ""};

QString codeFor(const QString &language, int block)
{
    QString code;
    for (int line = 0; line < 60; ++line) {
        if (language == "python")
            code += QStringLiteral("def check_%1(path):\n    return [p for p in path if p.size > %2]  # filter\n").arg(line).arg(block);
        else if (language == "bash")
            code += QStringLiteral("for f in ~/Downloads/*.bin; do shasum -a 256 \"$f\" >> /tmp/sums_%1.txt; done\n").arg(line);
        else if (language == "swift")
            code += QStringLiteral("let value%1 = items.map { $0.size }.reduce(0, +) // %2\n").arg(line).arg(block);
        else if (language == "json")
            code += QStringLiteral("{\"file\": \"scan_%1.log\", \"size\": %2, \"ok\": true},\n").arg(line).arg(block * 100);
        else if (language == "javascript")
            code += QStringLiteral("const r%1 = await fetch(`/api/scan/${id}`).then((x) => x.json()); // go\n").arg(line);
        else if (language == "cpp")
            code += QStringLiteral("std::vector<int> v%1{1, 2, 3}; auto s = std::accumulate(v.begin(), v.end(), 0);\n").arg(line);
        else if (language == "yaml")
            code += QStringLiteral("item_%1:\n  path: /Users/me/file_%1\n  size: %2\n").arg(line).arg(block);
        else if (language == "c")
            code += QStringLiteral("if (fread(buffer, 1, sizeof buffer, fp) != %1) { perror(\"read\"); return -1; }\n").arg(line);
        else if (language == "diff")
            code += QStringLiteral("-old line %1\n+new line %1\n").arg(line);
        else
            code += QStringLiteral("/Users/me/Downloads/file-%1.bin: OK\n").arg(line);
    }
    return code;
}

// About 100 KB: prose, lists and a table between 20 fenced code blocks.
const QString &largeAnswer()
{
    static const QString answer = [] {
        QString text;
        for (int block = 0; block < 20; ++block) {
            const QString language = QString::fromLatin1(languages[block % 10]);
            text += QStringLiteral("## Step %1\n\n").arg(block + 1);
            for (int paragraph = 0; paragraph < 6; ++paragraph)
                text += QStringLiteral("The scan looked at **%1 files** in `~/Downloads` and found *nothing* unusual; "
                                       "see [the report](https://example.com/r/%1) for details. ").arg(paragraph * 17 + block)
                            .repeated(3) + QStringLiteral("\n\n");
            text += QStringLiteral("- [x] hashed\n- [ ] quarantined\n  - nested item\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n");
            text += QStringLiteral("```%1\n%2```\n\n").arg(language, codeFor(language, block));
        }
        return text;
    }();
    return answer;
}

void BM_ParseAnswer(benchmark::State &state)
{
    const QString &answer = largeAnswer();
    for (auto _ : state)
        benchmark::DoNotOptimize(MarkdownParser::parse(answer));
    state.counters["answer_kb"] = double(answer.toUtf8().size()) / 1024.0;
}

// All code blocks one after another on one thread.
void BM_HighlightCodeBlocks(benchmark::State &state)
{
    const auto blocks = MarkdownParser::parse(largeAnswer());
    HighlightJsEngine::instance();  // loaded once per app, before the first answer
    int codeBlocks = 0;
    for (auto _ : state) {
        codeBlocks = 0;
        for (const MarkdownBlock &block : blocks) {
            if (block.kind != MarkdownBlock::Kind::CodeBlock)
                continue;
            ++codeBlocks;
            benchmark::DoNotOptimize(ChatCodeSyntaxHighlighter(true, 16).highlight(block.code, block.language).toHtml());
        }
    }
    state.counters["code_blocks"] = codeBlocks;
}

// As the answer view does it: parse on the calling thread, colour the code on the background
// threads (their engines loaded before, as after the app's first answer).
void BM_AnswerToHighlightedBlocks(benchmark::State &state)
{
    {
        MarkdownBlockModel warmUp;
        warmUp.setMarkdown(largeAnswer());
        while (warmUp.isHighlighting())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    for (auto _ : state) {
        MarkdownBlockModel model;
        model.setMarkdown(largeAnswer());
        while (model.isHighlighting())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        for (int row = 0; row < model.rowCount(); ++row)
            benchmark::DoNotOptimize(model.index(row).data(MarkdownBlockModel::CodeFormatsRole));
    }
}

// A table of `columns` x `rows` cells of `cellChars` characters each (words of five letters).
void BM_ParseTable(benchmark::State &state)
{
    const int columns = int(state.range(0));
    const int rows = int(state.range(1));
    const QString cell = QStringLiteral("wordy ").repeated(int(state.range(2)) / 6 + 1).left(int(state.range(2)));
    QString table = QStringLiteral("|") + QStringLiteral(" Group |").repeated(columns) + QStringLiteral("\n|")
                    + QStringLiteral("---|").repeated(columns) + QStringLiteral("\n");
    for (int row = 0; row < rows; ++row)
        table += QStringLiteral("|") + (QStringLiteral(" ") + cell + QStringLiteral(" |")).repeated(columns) + QStringLiteral("\n");
    for (auto _ : state)
        benchmark::DoNotOptimize(MarkdownParser::parse(table));
    state.counters["cells"] = double(columns) * (rows + 1);
}

} // namespace

BENCHMARK(BM_ParseTable)->Args({7, 50, 12})->Args({64, 300, 2})->Args({8, 2000, 40})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAnswer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HighlightCodeBlocks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnswerToHighlightedBlocks)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
