/*
 * Turns Markdown text into a flat list of blocks and feeds them to a QML view a few rows per
 * frame. New text is parsed, at once or in the background, and compared with the old blocks so
 * that unchanged rows keep their delegates; further rows are then revealed within a time budget.
 * Revealed code blocks are sent to CodeHighlightQueue, whose results are read back from its cache
 * when the view asks for the formats. Two lengths matter throughout: m_blocks holds what was
 * parsed, m_shownRows how much of it the view knows about.
 */
#include "MarkdownBlockModel.h"

#include "ChatCodeSyntaxHighlighter.h"
#include "CodeHighlightQueue.h"
#include "MarkdownLayoutRules.h"
#include "MarkdownParser.h"

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <cmark-gfm-core-extensions.h>

MarkdownBlockModel::MarkdownBlockModel(QObject *parent) : QAbstractListModel(parent)
{
    // Registered here, on the calling thread, before any background parse uses them.
    cmark_gfm_core_extensions_ensure_registered();
    // One batch of rows per frame.
    m_revealTimer.setInterval(16);
    // Fires once per start; reveal starts it again as long as rows remain.
    m_revealTimer.setSingleShot(true);
    connect(&m_revealTimer, &QTimer::timeout, this, [this] { reveal(revealNanosecondsPerFrame); });
}

void MarkdownBlockModel::setMarkdown(const QString &markdown)
{
    if (markdown == m_markdown)
        return;
    m_markdown = markdown;
    parseLatest();
    emit markdownChanged();
}

void MarkdownBlockModel::setBrightMode(bool brightMode)
{
    if (brightMode == m_brightMode)
        return;
    m_brightMode = brightMode;
    // Every pending highlight was asked for in the old colours, so all are given up. The new mode
    // is already set, so a late result of the old one is also turned away in takeHighlight.
    cancelPendingHighlights([](const QString &) { return true; });
    // Inline colours are part of the rich text: every row is made anew.
    m_resetOnApply = true;
    parseLatest();
    emit brightModeChanged();
    finishHighlightingIfIdle();
}

// Short answers are parsed at once; long ones on a background thread, one parse at a time, so
// that updates arriving faster than a parse fold into the next one.
void MarkdownBlockModel::parseLatest()
{
    // This test comes before the length test, so a short text cannot overtake a long one still
    // being parsed. Three updates during one parse set the same flag and cost one further parse,
    // of the newest text.
    if (m_parseRunning) {
        m_parseAgain = true;
        return;
    }
    const MarkdownParser::Style style{m_brightMode};
    if (m_markdown.size() < backgroundParseLength) {
        apply(MarkdownParser::parse(m_markdown, style));
        return;
    }
    m_parseRunning = true;
    // Numbers the parse, so that takeParsed can tell a late finished signal from the parse now
    // running.
    const quint64 generation = ++m_parseGeneration;
    // The text and style are captured by value; the worker thread does not touch the model.
    m_parse = QtConcurrent::run([markdown = m_markdown, style] { return MarkdownParser::parse(markdown, style); });
    auto *watcher = new QFutureWatcher<QList<MarkdownBlock>>(this);
    connect(watcher, &QFutureWatcher<QList<MarkdownBlock>>::finished, this, [this, watcher, generation] {
        takeParsed(generation, watcher->result());
        watcher->deleteLater();
    });
    // Set after connecting, so the finished signal cannot be missed if the parse is already over.
    watcher->setFuture(m_parse);
}

// Can be reached twice for one parse: from waitForParsed and later from the watcher. If parse 3
// was taken by waiting and parse 4 has started since, the watcher's call for 3 finds a different
// generation and does nothing.
void MarkdownBlockModel::takeParsed(quint64 generation, const QList<MarkdownBlock> &blocks)
{
    if (!m_parseRunning || generation != m_parseGeneration)
        return;  // taken already (waitForParsed)
    // Cleared before parseLatest below, which would otherwise only set the flag again instead of
    // parsing.
    m_parseRunning = false;
    apply(blocks);
    if (m_parseAgain) {
        m_parseAgain = false;
        parseLatest();
    }
}

void MarkdownBlockModel::waitForParsed()
{
    // A loop, because taking one result may start the parse of a text that arrived meanwhile.
    while (m_parseRunning) {
        m_parse.waitForFinished();
        takeParsed(m_parseGeneration, m_parse.result());
    }
}

void MarkdownBlockModel::revealAll()
{
    waitForParsed();
    // With an unlimited budget one call shows every row, still in batches, and leaves the timer
    // stopped.
    reveal(std::numeric_limits<qint64>::max());
}

// Replaces the blocks and tells the view as little as possible: changed rows by dataChanged,
// surplus rows by removal, new ones through reveal. After a change of appearance the whole model
// is reset instead.
void MarkdownBlockModel::apply(QList<MarkdownBlock> fresh)
{
    if (m_resetOnApply) {
        m_resetOnApply = false;
        beginResetModel();
        m_blocks = std::move(fresh);
        m_shownRows = 0;
        endResetModel();
        emit countChanged();
        reveal(revealNanosecondsPerFrame);
        return;
    }
    // Rows shown before and after keep their delegates; only the ones that differ change.
    const QList<MarkdownBlock> before = std::exchange(m_blocks, std::move(fresh));
    // Only rows the view already has are compared. With 10 rows shown and 12 fresh blocks, rows 0
    // to 9 are checked and the other two are left to reveal; with 8 fresh blocks, rows 0 to 7 are
    // checked and rows 8 and 9 removed below.
    const int common = int(qMin(m_blocks.size(), qsizetype(m_shownRows)));
    for (int row = 0; row < common; ++row) {
        if (m_blocks.at(row) != before.at(row))
            emit dataChanged(index(row), index(row));
    }
    if (m_shownRows > m_blocks.size()) {
        beginRemoveRows({}, int(m_blocks.size()), m_shownRows - 1);
        // Changed between begin and end, since rowCount reports this number and the view expects
        // the old count until then.
        m_shownRows = int(m_blocks.size());
        endRemoveRows();
        emit countChanged();
    }
    reveal(revealNanosecondsPerFrame);
}

// A rough weight for building a row's delegate, in characters: a paragraph of 300 characters costs
// 500, and a table of 4 rows by 3 columns costs 2000 plus its plain text.
qsizetype MarkdownBlockModel::revealCost(const MarkdownBlock &block)
{
    qsizetype cells = 0;
    for (const QList<QString> &row : block.tableCells)
        cells += row.size();
    return 200 + block.plainText.size() + cells * 150;
}

// Rows go to the view in small batches (the view builds each batch's delegates as it is
// inserted) until the time for this frame is spent; the rest follow on the next frames.
void MarkdownBlockModel::reveal(qint64 budgetNanoseconds)
{
    QElapsedTimer spent;
    spent.start();
    // The clock is read between batches, so a batch once begun is completed even if it runs over
    // the budget.
    while (m_shownRows < m_blocks.size() && spent.nsecsElapsed() < budgetNanoseconds) {
        qsizetype cost = 0;
        int end = m_shownRows;
        // The first row is taken whatever it costs. Otherwise a row dearer than revealBatch would
        // give an empty range and the outer loop would never advance.
        while (end < m_blocks.size() && (end == m_shownRows || cost + revealCost(m_blocks.at(end)) <= revealBatch))
            cost += revealCost(m_blocks.at(end++));
        beginInsertRows({}, m_shownRows, end - 1);
        m_shownRows = end;
        endInsertRows();
        emit countChanged();
    }
    if (m_shownRows < m_blocks.size())
        m_revealTimer.start();
    else
        m_revealTimer.stop();
    // Comes after the insertions because only shown rows are highlighted; rows still waiting are
    // not asked for until they appear.
    requestHighlights();
    finishHighlightingIfIdle();
}

// The appearance is not part of this key, so the pending entries must be emptied whenever it
// changes, as setBrightMode does.
QString MarkdownBlockModel::highlightKey(const MarkdownBlock &block) const
{
    return block.language + QChar(0) + block.code;
}

// First gives up requests for code that is no longer shown, then asks for each shown, tagged code
// block that is neither pending nor cached. Two blocks with the same language and code share one
// request.
void MarkdownBlockModel::requestHighlights()
{
    // Versions of a block that streamed past are neither waited for nor kept.
    QSet<QString> current;
    for (int row = 0; row < m_shownRows; ++row) {
        const MarkdownBlock &block = m_blocks.at(row);
        if (block.kind == MarkdownBlock::Kind::CodeBlock && !block.language.isEmpty())
            current.insert(highlightKey(block));
    }
    cancelPendingHighlights([&current](const QString &key) { return !current.contains(key); });

    for (int row = 0; row < m_shownRows; ++row) {
        const MarkdownBlock &block = m_blocks.at(row);
        if (block.kind != MarkdownBlock::Kind::CodeBlock || block.language.isEmpty())
            continue;
        const QString key = highlightKey(block);
        if (m_pendingHighlights.contains(key) || CodeHighlightQueue::cachedFormats(block.code, block.language, m_brightMode))
            continue;
        const bool brightMode = m_brightMode;
        const QFuture<CodeText::Formats> future = CodeHighlightQueue::formats(block.code, block.language, brightMode);
        m_pendingHighlights.insert(key, future);
        // The watcher is a child of the model: a result that comes after the model is gone is dropped.
        auto *watcher = new QFutureWatcher<CodeText::Formats>(this);
        // The mode is captured as it was at the request, for takeHighlight to compare with the
        // mode at arrival.
        connect(watcher, &QFutureWatcher<CodeText::Formats>::finished, this, [this, watcher, key, brightMode] {
            // A cancelled future also finishes, possibly without a result, and reading a missing
            // result is not allowed.
            if (!watcher->isCanceled() && watcher->future().resultCount() > 0)
                takeHighlight(key, brightMode, watcher->result());
            watcher->deleteLater();
        });
        watcher->setFuture(future);
    }
}

// Work for code that is no longer shown (it streamed past, or the appearance changed) is given
// up, so that a long block growing line by line does not leave a queue of outdated work behind.
void MarkdownBlockModel::cancelPendingHighlights(const std::function<bool(const QString &key)> &isStale)
{
    for (auto pending = m_pendingHighlights.begin(); pending != m_pendingHighlights.end();) {
        if (isStale(pending.key())) {
            // Cancelled before the entry is erased, while the future can still be reached. Its
            // watcher still gets the finished signal and deletes itself.
            pending.value().cancel();
            pending = m_pendingHighlights.erase(pending);
        } else {
            ++pending;
        }
    }
}

// The formats themselves are not used: the queue has put them in its cache before publishing them,
// and the view fetches them from there through data.
void MarkdownBlockModel::takeHighlight(const QString &key, bool brightMode, const CodeText::Formats &)
{
    // The mode is tested first on purpose: a result in the old colours must not remove the entry,
    // which may by now belong to a new request for the same code.
    if (brightMode != m_brightMode || !m_pendingHighlights.remove(key))
        return;  // asked for before the appearance changed
    for (int row = 0; row < m_shownRows; ++row) {  // every row with this very code
        const MarkdownBlock &block = m_blocks.at(row);
        // Names only the formats role, so the view need not read the row's other values again.
        if (block.kind == MarkdownBlock::Kind::CodeBlock && highlightKey(block) == key)
            emit dataChanged(index(row), index(row), {CodeFormatsRole});
    }
    finishHighlightingIfIdle();
}

// Emitted each time this is called with nothing pending, so listeners may hear it repeatedly, even
// while rows are still to be revealed.
void MarkdownBlockModel::finishHighlightingIfIdle()
{
    if (m_pendingHighlights.isEmpty())
        emit highlightingFinished();
}

// A block whose formats have not arrived, or were evicted from the cache, yields empty formats
// rather than an invalid value.
QVariant MarkdownBlockModel::codeFormats(const MarkdownBlock &block) const
{
    // Plain until the colours are ready; untagged code stays plain.
    if (block.language.isEmpty())
        return QVariant::fromValue(CodeText::Formats{});
    return QVariant::fromValue(CodeHighlightQueue::cachedFormats(block.code, block.language, m_brightMode).value_or(CodeText::Formats{}));
}

int MarkdownBlockModel::rowCount(const QModelIndex &parent) const
{
    // Counts the revealed rows, not the parsed ones. A valid parent has no children, as the list
    // is flat.
    return parent.isValid() ? 0 : m_shownRows;
}

QString MarkdownBlockModel::kindName(MarkdownBlock::Kind kind)
{
    switch (kind) {
    case MarkdownBlock::Kind::Paragraph: return QStringLiteral("paragraph");
    case MarkdownBlock::Kind::Heading: return QStringLiteral("heading");
    case MarkdownBlock::Kind::CodeBlock: return QStringLiteral("code");
    case MarkdownBlock::Kind::Rule: return QStringLiteral("rule");
    case MarkdownBlock::Kind::Table: return QStringLiteral("table");
    }
    return {};
}

namespace {

// The cells row by row, each {text, rich, header}: a cell without markup comes as plain text,
// which costs less to lay out than rich text.
QVariantList tableCells(const MarkdownBlock &block)
{
    QVariantList cells;
    for (qsizetype row = 0; row < block.tableCells.size(); ++row) {
        for (const QString &html : block.tableCells.at(row)) {
            // The cell text is already escaped, so an ampersand means an entity: "a < b" arrives
            // as "a &lt; b" and must be drawn as rich text to read correctly.
            const bool rich = html.contains(u'<') || html.contains(u'&');
            // The first body row is left unstriped either way: with a header, rows 2, 4 and so on
            // are striped; without one, rows 1, 3 and so on. The header itself has no stripe.
            cells.append(QVariantMap{{QStringLiteral("text"), html},
                                     {QStringLiteral("rich"), rich},
                                     {QStringLiteral("header"), block.tableHasHeader && row == 0},
                                     {QStringLiteral("striped"), (row + (block.tableHasHeader ? 0 : 1)) % 2 == 0 && !(block.tableHasHeader && row == 0)}});
        }
    }
    return cells;
}

QVariantList tableAlignments(const MarkdownBlock &block)
{
    QVariantList alignments;
    for (MarkdownBlock::Alignment alignment : block.tableAlignments) {
        // Passed as plain numbers with the values of the Qt alignment flags, which QML can use
        // directly.
        alignments.append(alignment == MarkdownBlock::Alignment::Center     ? int(Qt::AlignHCenter)
                          : alignment == MarkdownBlock::Alignment::Trailing ? int(Qt::AlignRight)
                                                                            : int(Qt::AlignLeft));
    }
    return alignments;
}

} // namespace

QVariant MarkdownBlockModel::data(const QModelIndex &index, int role) const
{
    // Both limits are needed: while apply reports changed rows, m_blocks may already be shorter
    // than m_shownRows, and a view reading a surplus row then gets an empty value.
    if (!index.isValid() || index.row() >= m_shownRows || index.row() >= m_blocks.size())
        return {};
    const MarkdownBlock &block = m_blocks.at(index.row());
    switch (role) {
    case KindRole: return kindName(block.kind);
    case HtmlRole: return block.html;
    case PlainTextRole: return block.plainText;
    case HeadingLevelRole: return block.headingLevel;
    case ListDepthRole: return block.listDepth;
    case QuoteDepthRole: return block.quoteDepth;
    case PreviousQuoteDepthRole: return block.previousQuoteDepth;
    case MarkerRole: return block.marker;
    case IsTaskRole: return block.isTask;
    case IsCheckedRole: return block.isChecked;
    case ContinuesPreviousRole: return block.continuesPrevious;
    case ContinuesAfterRole: return block.continuesAfter;
    case LanguageRole: return block.language;
    // A fence without an info word is labelled "code", while LanguageRole stays empty and so still
    // tells the two cases apart.
    case LanguageLabelRole: return block.language.isEmpty() ? QStringLiteral("code") : block.language;
    case CodeRole: return block.code;
    case CopyTextRole: return block.copyText;
    case ShownCodeRole: return block.kind == MarkdownBlock::Kind::CodeBlock ? CodeText::shownText(block.code) : QString();
    case CodeFormatsRole: return block.kind == MarkdownBlock::Kind::CodeBlock ? codeFormats(block) : QVariant();
    // The same for every row, as it depends on the appearance alone.
    case PlainCodeColorRole: return ChatCodeSyntaxHighlighter::plainCodeColor(m_brightMode);
    case TableCellsRole: return tableCells(block);
    case TableHasHeaderRole: return block.tableHasHeader;
    case TableAlignmentsRole: return tableAlignments(block);
    // Turns the character count of each column into a width at the body text size, in column
    // order.
    case TableColumnWidthsRole: {
        QVariantList widths;
        for (int chars : block.tableColumnChars)
            widths.append(MarkdownLayoutRules::tableColumnWidth(chars, MarkdownLayoutRules::bodyPixelSize));
        return widths;
    }
    case SpaceAboveRole: return MarkdownLayoutRules::spaceAbove(block, index.row() == 0);
    case ContentIndentRole: return MarkdownLayoutRules::contentIndent(block);
    case TextPixelSizeRole: return MarkdownLayoutRules::textPixelSize(block, MarkdownLayoutRules::bodyPixelSize);
    case HasHeadingRuleRole: return MarkdownLayoutRules::hasHeadingRule(block);
    case CodeTopPaddingRole: return MarkdownLayoutRules::codeTopPadding(block);
    case CodeBottomPaddingRole: return MarkdownLayoutRules::codeBottomPadding(block);
    case MarkerXRole: return MarkdownLayoutRules::markerX(block);
    case MarkerWidthRole: return MarkdownLayoutRules::markerWidth;
    }
    return {};
}

// These are the names delegates use in QML. A new role needs an entry here as well as a case in
// data.
QHash<int, QByteArray> MarkdownBlockModel::roleNames() const
{
    return {
        {KindRole, "kind"},
        {HtmlRole, "html"},
        {PlainTextRole, "plainText"},
        {HeadingLevelRole, "headingLevel"},
        {ListDepthRole, "listDepth"},
        {QuoteDepthRole, "quoteDepth"},
        {PreviousQuoteDepthRole, "previousQuoteDepth"},
        {MarkerRole, "marker"},
        {IsTaskRole, "isTask"},
        {IsCheckedRole, "isChecked"},
        {ContinuesPreviousRole, "continuesPrevious"},
        {ContinuesAfterRole, "continuesAfter"},
        {LanguageRole, "language"},
        {LanguageLabelRole, "languageLabel"},
        {CodeRole, "code"},
        {CopyTextRole, "copyText"},
        {ShownCodeRole, "shownCode"},
        {CodeFormatsRole, "codeFormats"},
        {PlainCodeColorRole, "plainCodeColor"},
        {TableCellsRole, "tableCells"},
        {TableHasHeaderRole, "tableHasHeader"},
        {TableAlignmentsRole, "tableAlignments"},
        {TableColumnWidthsRole, "tableColumnWidths"},
        {SpaceAboveRole, "spaceAbove"},
        {ContentIndentRole, "contentIndent"},
        {TextPixelSizeRole, "textPixelSize"},
        {HasHeadingRuleRole, "hasHeadingRule"},
        {CodeTopPaddingRole, "codeTopPadding"},
        {CodeBottomPaddingRole, "codeBottomPadding"},
        {MarkerXRole, "markerX"},
        {MarkerWidthRole, "markerWidth"},
    };
}
