#include "MarkdownBlockModel.h"

#include "ChatCodeSyntaxHighlighter.h"
#include "CodeHighlightQueue.h"
#include "MarkdownLayoutRules.h"
#include "MarkdownParser.h"

#include <QElapsedTimer>
#include <QQmlEngine>
#include <QFutureWatcher>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

MarkdownBlockModel::MarkdownBlockModel(QObject *parent) : QAbstractListModel(parent)
{
    // One batch of rows per frame.
    m_revealTimer.setInterval(16);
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
    dropStaleHighlights(true);
    // Inline colours are part of the rich text: every row is made anew.
    m_resetOnApply = true;
    parseLatest();
    emit brightModeChanged();
    finishHighlightingIfIdle();
}

// Answers that parse within a small part of a frame are parsed at once; others on a background
// thread, one parse at a time, so that updates arriving faster than a parse fold into the next
// one.
void MarkdownBlockModel::parseLatest()
{
    if (m_parseRunning) {
        m_parseAgain = true;
        return;
    }
    const MarkdownParser::Style style{m_brightMode};
    if (MarkdownParser::estimatedWork(m_markdown, maxForegroundParseWork + 1) <= maxForegroundParseWork) {
        apply(MarkdownParser::parse(m_markdown, style));
        return;
    }
    // Nothing shown yet: a beginning that parses as quickly (up to a paragraph break) is shown
    // at once, while the whole answer is parsed in the background.
    if (m_blocks.isEmpty())
        apply(MarkdownParser::parse(m_markdown.left(quicklyParsedBeginning()), style));
    m_parseRunning = true;
    const quint64 generation = ++m_parseGeneration;
    m_parse = QtConcurrent::run([markdown = m_markdown, style] { return MarkdownParser::parse(markdown, style); });
    auto *watcher = new QFutureWatcher<QList<MarkdownBlock>>(this);
    connect(watcher, &QFutureWatcher<QList<MarkdownBlock>>::finished, this, [this, watcher, generation] {
        if (m_parseRunning && generation == m_parseGeneration)  // else taken already (waitForParsed)
            takeParsed(m_parse.takeResult());
        watcher->deleteLater();
    });
    watcher->setFuture(m_parse);
}

// The length of the longest beginning of the answer that parses within the foreground's work,
// cut after a paragraph break in its later half when there is one.
qsizetype MarkdownBlockModel::quicklyParsedBeginning() const
{
    qsizetype length = qMin(m_markdown.size(), qsizetype(maxForegroundParseWork));
    while (length > 1 && MarkdownParser::estimatedWork(QStringView(m_markdown).left(length), maxForegroundParseWork + 1) > maxForegroundParseWork)
        length /= 2;
    const qsizetype paragraphBreak = m_markdown.lastIndexOf(QLatin1String("\n\n"), length - 2);
    return paragraphBreak > length / 2 ? paragraphBreak : length;
}

// The parse's result is taken out of its future, so the model alone holds the blocks and they go
// when the model lets them go (see releaseLater).
void MarkdownBlockModel::takeParsed(QList<MarkdownBlock> blocks)
{
    m_parseRunning = false;
    apply(std::move(blocks));
    if (m_parseAgain) {
        m_parseAgain = false;
        parseLatest();
    }
}

void MarkdownBlockModel::waitForParsed()
{
    while (m_parseRunning) {
        m_parse.waitForFinished();
        takeParsed(m_parse.takeResult());
    }
}

void MarkdownBlockModel::revealAll()
{
    waitForParsed();
    m_holdRevealOnce = false;
    reveal(std::numeric_limits<qint64>::max());
}

void MarkdownBlockModel::apply(QList<MarkdownBlock> fresh)
{
    // Once long, an answer stays long (it only grows while it streams), so its view is not
    // rebuilt back and forth.
    if (!m_isLarge) {
        qsizetype cost = 0;
        for (const MarkdownBlock &block : std::as_const(fresh))
            cost += revealCost(block);
        if (fresh.size() >= largeBlockCount || cost >= largeCost) {
            m_isLarge = true;
            emit isLargeChanged();
            // The view swaps its way of drawing now; the old one goes only when the event loop
            // runs again, and must not build the new rows meanwhile: they follow a frame later.
            m_holdRevealOnce = true;
        }
    }
    // Markers of a list that grew wider move every item of it.
    QList<MarkdownLayoutRules::ListPlace> places = MarkdownLayoutRules::listPlaces(fresh, MarkdownLayoutRules::markerTextWidth);
    if (m_resetOnApply) {
        m_resetOnApply = false;
        beginResetModel();
        releaseLater(std::exchange(m_blocks, std::move(fresh)));
        m_places = std::move(places);
        m_shownRows = 0;
        endResetModel();
        emit countChanged();
        reveal(revealNanosecondsPerFrame);
        return;
    }
    // Rows shown before and after keep their delegates; only the ones that differ change.
    QList<MarkdownBlock> before = std::exchange(m_blocks, std::move(fresh));
    const QList<MarkdownLayoutRules::ListPlace> placesBefore = std::exchange(m_places, std::move(places));
    const int common = int(qMin(m_blocks.size(), qsizetype(m_shownRows)));
    for (int row = 0; row < common; ++row) {
        if (m_blocks.at(row) != before.at(row) || m_places.at(row) != placesBefore.at(row))
            emit dataChanged(index(row), index(row));
    }
    releaseLater(std::move(before));
    if (m_shownRows > m_blocks.size()) {
        beginRemoveRows({}, int(m_blocks.size()), m_shownRows - 1);
        m_shownRows = int(m_blocks.size());
        endRemoveRows();
        emit countChanged();
    }
    reveal(revealNanosecondsPerFrame);
}

// Freeing the blocks of a long answer one string at a time takes longer than a frame: the last
// reference to them is dropped on a pool thread.
void MarkdownBlockModel::releaseLater(QList<MarkdownBlock> blocks)
{
    if (blocks.size() < 1'000)
        return;
    QThreadPool::globalInstance()->start([blocks = std::move(blocks)]() mutable { blocks = {}; });
}

qsizetype MarkdownBlockModel::revealCost(const MarkdownBlock &block)
{
    qsizetype cells = 0;
    for (const QList<QString> &row : block.tableCells)
        cells += row.size();
    return 200 + block.plainText.size() + cells * 150;
}

// A long answer's view builds the blocks in sight when it lays out, all in one frame, and only
// those: the rows of its first screen come in a few batches (a screen of table rows costs more
// than a frame), and once a screen is shown the rest can go at once.
int MarkdownBlockModel::largeRevealEnd() const
{
    qsizetype shownCost = 0;
    for (int row = 0; row < m_shownRows && shownCost < largeFirstScreenCost; ++row)
        shownCost += revealCost(m_blocks.at(row));
    if (shownCost >= largeFirstScreenCost || m_shownRows >= largeFirstScreenRows)
        return int(m_blocks.size());
    int end = m_shownRows;
    qsizetype cost = 0;
    while (end < m_blocks.size() && (end == m_shownRows || cost + revealCost(m_blocks.at(end)) <= largeRevealCostPerFrame))
        cost += revealCost(m_blocks.at(end++));
    return end;
}

// Rows go to the view in small batches (the view builds each batch's delegates as it is
// inserted) until the time for this frame is spent; the rest follow on the next frames.
void MarkdownBlockModel::reveal(qint64 budgetNanoseconds)
{
    if (std::exchange(m_holdRevealOnce, false)) {
        m_revealTimer.start();
        return;
    }
    QElapsedTimer spent;
    spent.start();
    while (m_shownRows < m_blocks.size() && spent.nsecsElapsed() < budgetNanoseconds) {
        if (m_isLarge) {
            const int end = largeRevealEnd();
            beginInsertRows({}, m_shownRows, end - 1);
            m_shownRows = end;
            endInsertRows();
            emit countChanged();
            break;
        }
        qsizetype cost = 0;
        int end = m_shownRows;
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
    requestHighlights();
    finishHighlightingIfIdle();
}

QString MarkdownBlockModel::highlightKey(const MarkdownBlock &block) const
{
    return block.language + QChar(0) + block.code;
}

// A short answer asks for the colours of every shown code block at once; a long one asks only
// when a block's view reads its colours, so code that is never scrolled into view costs nothing.
void MarkdownBlockModel::requestHighlights()
{
    dropStaleHighlights();
    if (m_isLarge)
        return;
    for (int row = 0; row < m_shownRows; ++row)
        requestHighlight(row);
}

void MarkdownBlockModel::requestHighlight(int row) const
{
    const MarkdownBlock &block = m_blocks.at(row);
    if (block.kind != MarkdownBlock::Kind::CodeBlock || block.language.isEmpty())
        return;
    const QString key = highlightKey(block);
    auto pending = m_pendingHighlights.find(key);
    if (pending != m_pendingHighlights.end()) {
        if (!pending->rows.contains(row))
            pending->rows.append(row);
        return;
    }
    if (CodeHighlightQueue::cachedFormats(block.code, block.language, m_brightMode))
        return;
    const bool brightMode = m_brightMode;
    const QFuture<CodeText::Formats> future = CodeHighlightQueue::formats(block.code, block.language, brightMode);
    m_pendingHighlights.insert(key, PendingHighlight{future, {row}});
    // The watcher is a child of the model: a result that comes after the model is gone is dropped.
    auto *self = const_cast<MarkdownBlockModel *>(this);
    auto *watcher = new QFutureWatcher<CodeText::Formats>(self);
    connect(watcher, &QFutureWatcher<CodeText::Formats>::finished, self, [self, watcher, key, brightMode] {
        if (!watcher->isCanceled() && watcher->future().resultCount() > 0)
            self->takeHighlight(key, brightMode);
        watcher->deleteLater();
    });
    watcher->setFuture(future);
}

// Work for code that is no longer shown (it streamed past, or the appearance changed) is given
// up, so that a long block growing line by line does not leave a queue of outdated work behind.
void MarkdownBlockModel::dropStaleHighlights(bool all)
{
    for (auto pending = m_pendingHighlights.begin(); pending != m_pendingHighlights.end();) {
        pending->rows.removeIf([&](int row) {
            return all || row >= m_shownRows || highlightKey(m_blocks.at(row)) != pending.key();
        });
        if (pending->rows.isEmpty()) {
            pending->future.cancel();
            pending = m_pendingHighlights.erase(pending);
        } else {
            ++pending;
        }
    }
}

void MarkdownBlockModel::takeHighlight(const QString &key, bool brightMode)
{
    if (brightMode != m_brightMode)
        return;  // asked for before the appearance changed
    const auto pending = m_pendingHighlights.constFind(key);
    if (pending == m_pendingHighlights.constEnd())
        return;
    const QList<int> rows = pending->rows;
    m_pendingHighlights.erase(pending);
    for (int row : rows) {  // every row with this very code
        if (row < m_shownRows && highlightKey(m_blocks.at(row)) == key)
            emit dataChanged(index(row), index(row), {CodeFormatsRole});
    }
    finishHighlightingIfIdle();
}

void MarkdownBlockModel::finishHighlightingIfIdle()
{
    if (m_pendingHighlights.isEmpty())
        emit highlightingFinished();
}

QVariant MarkdownBlockModel::codeFormats(int row) const
{
    // Plain until the colours are ready; untagged code stays plain.
    const MarkdownBlock &block = m_blocks.at(row);
    if (block.language.isEmpty())
        return QVariant::fromValue(CodeText::Formats{});
    std::optional<CodeText::Formats> formats = CodeHighlightQueue::cachedFormats(block.code, block.language, m_brightMode);
    if (!formats)
        requestHighlight(row);
    return QVariant::fromValue(formats.value_or(CodeText::Formats{}));
}

MarkdownTableScroll *MarkdownBlockModel::tableScroll(int tableRow)
{
    MarkdownTableScroll *&scroll = m_tableScrolls[tableRow];
    if (!scroll) {
        scroll = new MarkdownTableScroll(this);
        QQmlEngine::setObjectOwnership(scroll, QQmlEngine::CppOwnership);
    }
    return scroll;
}

qreal MarkdownBlockModel::estimatedHeight(int row, qreal width) const
{
    const MarkdownBlock &block = m_blocks.at(row);
    const double indent = m_places.at(row).contentIndent;
    return MarkdownLayoutRules::spaceAbove(block, row == 0) + MarkdownLayoutRules::estimatedContentHeight(block, width - indent);
}

int MarkdownBlockModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_shownRows;
}

namespace {

// The cells row by row, each {text, rich, header, striped}: a cell without markup comes as plain
// text, which costs less to lay out than rich text. Stripes count the rows of the whole table, so
// they run on unbroken across its pieces: every other body row from the second on is tinted.
QVariantList tableCells(const MarkdownBlock &block)
{
    QVariantList cells;
    for (qsizetype row = 0; row < block.tableCells.size(); ++row) {
        const qsizetype tableRow = block.tableFirstRow + row;
        for (const QString &html : block.tableCells.at(row)) {
            const bool rich = html.contains(u'<') || html.contains(u'&');
            cells.append(QVariantMap{{QStringLiteral("text"), html},
                                     {QStringLiteral("rich"), rich},
                                     {QStringLiteral("header"), block.tableHasHeader && row == 0},
                                     {QStringLiteral("striped"), tableRow > 0 && tableRow % 2 == 0}});
        }
    }
    return cells;
}

QVariantList tableAlignments(const MarkdownBlock &block)
{
    QVariantList alignments;
    for (MarkdownBlock::Alignment alignment : block.tableAlignments) {
        alignments.append(alignment == MarkdownBlock::Alignment::Center     ? int(Qt::AlignHCenter)
                          : alignment == MarkdownBlock::Alignment::Trailing ? int(Qt::AlignRight)
                                                                            : int(Qt::AlignLeft));
    }
    return alignments;
}

} // namespace

QVariant MarkdownBlockModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_shownRows || index.row() >= m_blocks.size())
        return {};
    const MarkdownBlock &block = m_blocks.at(index.row());
    switch (role) {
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
    case LanguageLabelRole: return block.language.isEmpty() ? QStringLiteral("code") : block.language;
    case CodeRole: return block.code;
    case CopyTextRole: return block.copyText;
    case ShownCodeRole: return block.kind == MarkdownBlock::Kind::CodeBlock ? CodeText::shownText(block.code) : QString();
    case CodeFormatsRole: return block.kind == MarkdownBlock::Kind::CodeBlock ? codeFormats(index.row()) : QVariant();
    case PlainCodeColorRole: return ChatCodeSyntaxHighlighter::plainCodeColor(m_brightMode);
    case TableCellsRole: return tableCells(block);
    case TableHasHeaderRole: return block.tableHasHeader;
    case TableAlignmentsRole: return tableAlignments(block);
    case TableColumnWidthsRole: {
        QVariantList widths;
        for (double textWidth : block.tableColumnTextWidths)
            widths.append(MarkdownLayoutRules::tableColumnWidth(textWidth));
        return widths;
    }
    case SpaceAboveRole: return MarkdownLayoutRules::spaceAbove(block, index.row() == 0);
    case ContentIndentRole: return m_places.at(index.row()).contentIndent;
    case TextPixelSizeRole: return MarkdownLayoutRules::textPixelSize(block, MarkdownLayoutRules::bodyPixelSize);
    case HasHeadingRuleRole: return MarkdownLayoutRules::hasHeadingRule(block);
    case CodeTopPaddingRole: return MarkdownLayoutRules::codeTopPadding(block);
    case CodeBottomPaddingRole: return MarkdownLayoutRules::codeBottomPadding(block);
    case MarkerXRole: return m_places.at(index.row()).markerX;
    case MarkerWidthRole: return m_places.at(index.row()).markerWidth;
    // As a plain number: the delegate chooser compares it with the enum values QML gives.
    case BlockKindRole: return int(block.kind);
    case BlockRowRole: return index.row();
    case TableRowRole: {
        int first = index.row();
        while (first > 0 && m_blocks.at(first).kind == MarkdownBlock::Kind::Table && m_blocks.at(first).continuesPrevious)
            --first;
        return first;
    }
    }
    return {};
}

QHash<int, QByteArray> MarkdownBlockModel::roleNames() const
{
    return {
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
        {BlockKindRole, "blockKind"},
        {BlockRowRole, "blockRow"},
        {TableRowRole, "tableRow"},
    };
}
