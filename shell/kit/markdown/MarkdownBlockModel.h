#pragma once

#include "CodeText.h"
#include "MarkdownBlock.h"
#include "MarkdownLayoutRules.h"
#include "MarkdownTableScroll.h"

#include <QAbstractListModel>
#include <QFuture>
#include <QHash>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The blocks of one chat answer for the Markdown view. Setting new Markdown (as an answer streams
// in) updates only the rows that changed. The window never waits long for an answer:
// - a long answer is parsed on a background thread; updates that come while a parse runs are
//   folded into the next one;
// - rows are handed to the view a bounded amount at a time, one batch per frame, so a huge
//   answer fills in over a few frames instead of stalling one;
// - code is coloured in the background, piece by piece, and shown plain until its colours come;
//   colours are cached for the whole app (see CodeHighlightQueue).
class MarkdownBlockModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString markdown READ markdown WRITE setMarkdown NOTIFY markdownChanged)
    Q_PROPERTY(bool brightMode READ brightMode WRITE setBrightMode NOTIFY brightModeChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    Q_PROPERTY(bool isHighlighting READ isHighlighting NOTIFY highlightingFinished)
    // A long answer: the view builds only the blocks the window shows.
    Q_PROPERTY(bool isLarge READ isLarge NOTIFY isLargeChanged)

public:
    enum Role {
        HtmlRole = Qt::UserRole + 1,
        PlainTextRole,
        HeadingLevelRole,
        ListDepthRole,
        QuoteDepthRole,
        PreviousQuoteDepthRole,
        MarkerRole,
        IsTaskRole,
        IsCheckedRole,
        ContinuesPreviousRole,
        ContinuesAfterRole,
        LanguageRole,
        LanguageLabelRole,
        CodeRole,
        CopyTextRole,
        ShownCodeRole,
        CodeFormatsRole,
        PlainCodeColorRole,
        TableCellsRole,
        TableHasHeaderRole,
        TableAlignmentsRole,
        TableColumnWidthsRole,
        SpaceAboveRole,
        ContentIndentRole,
        TextPixelSizeRole,
        HasHeadingRuleRole,
        CodeTopPaddingRole,
        CodeBottomPaddingRole,
        MarkerXRole,
        MarkerWidthRole,
        BlockKindRole,  // the MarkdownBlockKind, by which the view picks the block's delegate
        BlockRowRole,   // the block's row, by which a long answer's view places it
        TableRowRole,   // a table piece's: the row of its table's first piece
    };

    // Answers that may cost more than this to parse (see MarkdownParser::estimatedWork: about
    // a few milliseconds) are parsed off the calling thread, whatever their length.
    static constexpr qint64 maxForegroundParseWork = 32'000;
    // How long one frame may spend building rows for the view, and about how much text (in
    // characters, with a charge per block and per table cell) goes to the view in one batch.
    static constexpr qint64 revealNanosecondsPerFrame = 10'000'000;
    static constexpr qsizetype revealBatch = 3'000;

    explicit MarkdownBlockModel(QObject *parent = nullptr);

    QString markdown() const { return m_markdown; }
    void setMarkdown(const QString &markdown);
    bool brightMode() const { return m_brightMode; }
    void setBrightMode(bool brightMode);

    // Every block of the parsed answer, shown or still waiting for its turn.
    const QList<MarkdownBlock> &blocks() const { return m_blocks; }
    // Blocks parsed but not yet handed to the view.
    int pendingRows() const { return int(m_blocks.size()) - m_shownRows; }

    bool isParsing() const { return m_parseRunning; }
    // Nothing pending for the view: no parse running or queued, every parsed block handed to the
    // view and no batch waiting for the next frame.
    bool isSettled() const { return !m_parseRunning && pendingRows() == 0 && !m_revealTimer.isActive(); }
    bool isLarge() const { return m_isLarge; }
    // An answer is long from this many blocks, or this much cost (see revealCost), on.
    static constexpr qsizetype largeBlockCount = 120;
    static constexpr qsizetype largeCost = 60'000;
    // A long answer's first screen goes to the view in batches of this much cost per frame,
    // until this much cost or this many rows are shown; the rest then goes at once.
    static constexpr qsizetype largeRevealCostPerFrame = 40'000;
    static constexpr qsizetype largeFirstScreenCost = 160'000;
    static constexpr int largeFirstScreenRows = 60;
    // True while some shown code block still waits for its colours.
    bool isHighlighting() const { return !m_pendingHighlights.isEmpty(); }

    // Waits for a running background parse and applies it (tests and benchmarks).
    void waitForParsed();
    // Hands every parsed block to the view at once (tests and benchmarks).
    void revealAll();

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The sideways scroll shared by the pieces of the table whose first piece is at `tableRow`.
    Q_INVOKABLE MarkdownTableScroll *tableScroll(int tableRow);

    // About how tall the shown row's block is at `width` before its view lays it out.
    qreal estimatedHeight(int row, qreal width) const;

    // What revealing the block costs against a batch.
    static qsizetype revealCost(const MarkdownBlock &block);
    int largeRevealEnd() const;

signals:
    void markdownChanged();
    void brightModeChanged();
    void countChanged();
    void highlightingFinished();
    void isLargeChanged();

private:
    void parseLatest();
    qsizetype quicklyParsedBeginning() const;
    void takeParsed(QList<MarkdownBlock> blocks);
    static void releaseLater(QList<MarkdownBlock> blocks);
    void apply(QList<MarkdownBlock> fresh);
    void reveal(qint64 budgetNanoseconds);
    void requestHighlights();
    void requestHighlight(int row) const;
    void takeHighlight(const QString &key, bool brightMode);
    void dropStaleHighlights(bool all = false);
    QString highlightKey(const MarkdownBlock &block) const;
    QVariant codeFormats(int row) const;
    void finishHighlightingIfIdle();

    QString m_markdown;
    bool m_brightMode = true;
    QList<MarkdownBlock> m_blocks;
    QList<MarkdownLayoutRules::ListPlace> m_places;  // row by row, as m_blocks
    int m_shownRows = 0;
    QTimer m_revealTimer;

    bool m_isLarge = false;
    bool m_holdRevealOnce = false;
    bool m_parseRunning = false;
    bool m_parseAgain = false;
    bool m_resetOnApply = false;
    quint64 m_parseGeneration = 0;
    QFuture<QList<MarkdownBlock>> m_parse;

    struct PendingHighlight {
        QFuture<CodeText::Formats> future;
        QList<int> rows;  // the rows that wait for it
    };
    mutable QHash<QString, PendingHighlight> m_pendingHighlights;
    QHash<int, MarkdownTableScroll *> m_tableScrolls;  // by the row of the table's first piece  // highlightKey -> background work
};
