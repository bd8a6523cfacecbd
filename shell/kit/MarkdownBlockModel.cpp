#include "MarkdownBlockModel.h"

#include "ChatCodeSyntaxHighlighter.h"
#include "CodeHighlightQueue.h"
#include "MarkdownParser.h"

#include <QFutureWatcher>
#include <QSet>

MarkdownBlockModel::MarkdownBlockModel(QObject *parent) : QAbstractListModel(parent) {}

void MarkdownBlockModel::setMarkdown(const QString &markdown)
{
    if (markdown == m_markdown)
        return;
    m_markdown = markdown;
    rebuild();
    emit markdownChanged();
}

void MarkdownBlockModel::setBrightMode(bool brightMode)
{
    if (brightMode == m_brightMode)
        return;
    m_brightMode = brightMode;
    m_highlightCache.clear();
    cancelPendingHighlights([](const QString &) { return true; });
    // Inline colours are part of the rich text: every row is made anew.
    beginResetModel();
    m_blocks = MarkdownParser::parse(m_markdown, {m_brightMode});
    endResetModel();
    requestHighlights();
    emit brightModeChanged();
    if (!isHighlighting())
        emit highlightingFinished();
}

void MarkdownBlockModel::setFontSize(double fontSize)
{
    if (qFuzzyCompare(fontSize, m_fontSize))
        return;
    m_fontSize = fontSize;
    emit fontSizeChanged();
}

void MarkdownBlockModel::rebuild()
{
    const QList<MarkdownBlock> fresh = MarkdownParser::parse(m_markdown, {m_brightMode});
    const qsizetype common = qMin(fresh.size(), m_blocks.size());
    // Rows present before and after keep their delegates; only the ones that differ change.
    for (qsizetype row = 0; row < common; ++row) {
        if (fresh.at(row) == m_blocks.at(row))
            continue;
        m_blocks[row] = fresh.at(row);
        emit dataChanged(index(int(row)), index(int(row)));
    }
    if (fresh.size() > m_blocks.size()) {
        beginInsertRows({}, int(m_blocks.size()), int(fresh.size() - 1));
        m_blocks.append(fresh.mid(m_blocks.size()));
        endInsertRows();
        emit countChanged();
    } else if (fresh.size() < m_blocks.size()) {
        beginRemoveRows({}, int(fresh.size()), int(m_blocks.size() - 1));
        m_blocks.resize(fresh.size());
        endRemoveRows();
        emit countChanged();
    }
    requestHighlights();
    if (!isHighlighting())
        emit highlightingFinished();
}

QString MarkdownBlockModel::highlightKey(const MarkdownBlock &block) const
{
    return block.language + QChar(0) + block.code;
}

void MarkdownBlockModel::requestHighlights()
{
    // Versions of a block that streamed past are neither waited for nor kept.
    QSet<QString> current;
    for (const MarkdownBlock &block : std::as_const(m_blocks)) {
        if (block.kind == MarkdownBlock::Kind::CodeBlock)
            current.insert(highlightKey(block));
    }
    cancelPendingHighlights([&current](const QString &key) { return !current.contains(key); });
    m_highlightCache.removeIf([&current](QHash<QString, QString>::iterator entry) { return !current.contains(entry.key()); });

    for (const MarkdownBlock &block : std::as_const(m_blocks)) {
        if (block.kind != MarkdownBlock::Kind::CodeBlock || !ChatCodeSyntaxHighlighter::usesScriptEngine(block.language))
            continue;
        const QString key = highlightKey(block);
        if (m_highlightCache.contains(key) || m_pendingHighlights.contains(key))
            continue;
        const bool brightMode = m_brightMode;
        const QFuture<QString> future = CodeHighlightQueue::highlightToHtml(block.code, block.language, brightMode, m_fontSize);
        m_pendingHighlights.insert(key, future);
        // The watcher is a child of the model: a result that comes after the model is gone is dropped.
        auto *watcher = new QFutureWatcher<QString>(this);
        connect(watcher, &QFutureWatcher<QString>::finished, this, [this, watcher, key, brightMode] {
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
            pending.value().cancel();
            pending = m_pendingHighlights.erase(pending);
        } else {
            ++pending;
        }
    }
}

void MarkdownBlockModel::takeHighlight(const QString &key, bool brightMode, const QString &html)
{
    if (brightMode != m_brightMode || !m_pendingHighlights.remove(key))
        return;  // asked for before the appearance changed
    m_highlightCache.insert(key, html);
    for (qsizetype row = 0; row < m_blocks.size(); ++row) {  // every row with this very code
        const MarkdownBlock &block = m_blocks.at(row);
        if (block.kind == MarkdownBlock::Kind::CodeBlock && highlightKey(block) == key)
            emit dataChanged(index(int(row)), index(int(row)), {HighlightedCodeRole});
    }
    if (m_pendingHighlights.isEmpty())
        emit highlightingFinished();
}

QString MarkdownBlockModel::highlightedCode(const MarkdownBlock &block) const
{
    const QString key = highlightKey(block);
    auto cached = m_highlightCache.constFind(key);
    if (cached != m_highlightCache.constEnd())
        return cached.value();
    // Still on its way from the background: plain text meanwhile.
    if (m_pendingHighlights.contains(key))
        return ChatCodeSyntaxHighlighter::plainCodeText(block.code, m_brightMode, m_fontSize).toHtml();
    // Swift and untagged code cost little and are coloured here.
    const QString html = ChatCodeSyntaxHighlighter(m_brightMode, m_fontSize).highlight(block.code, block.language).toHtml();
    m_highlightCache.insert(key, html);
    return html;
}

int MarkdownBlockModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_blocks.size());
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

QVariantList tableCells(const MarkdownBlock &block)
{
    QVariantList rows;
    for (const QList<QString> &row : block.tableCells) {
        QVariantList cells;
        for (const QString &cell : row)
            cells.append(cell);
        rows.append(QVariant(cells));
    }
    return rows;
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
    if (!index.isValid() || index.row() >= m_blocks.size())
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
    case FollowsCodeBlockRole: return block.followsCodeBlock;
    case MarkerRole: return block.marker;
    case IsTaskRole: return block.isTask;
    case IsCheckedRole: return block.isChecked;
    case ContinuesListRole: return block.continuesList;
    case LanguageRole: return block.language;
    case LanguageLabelRole: return block.language.isEmpty() ? QStringLiteral("code") : block.language;
    case CodeRole: return block.code;
    case HighlightedCodeRole:
        return block.kind == MarkdownBlock::Kind::CodeBlock ? highlightedCode(block) : QString();
    case TableCellsRole: return tableCells(block);
    case TableAlignmentsRole: return tableAlignments(block);
    }
    return {};
}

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
        {FollowsCodeBlockRole, "followsCodeBlock"},
        {MarkerRole, "marker"},
        {IsTaskRole, "isTask"},
        {IsCheckedRole, "isChecked"},
        {ContinuesListRole, "continuesList"},
        {LanguageRole, "language"},
        {LanguageLabelRole, "languageLabel"},
        {CodeRole, "code"},
        {HighlightedCodeRole, "highlightedCode"},
        {TableCellsRole, "tableCells"},
        {TableAlignmentsRole, "tableAlignments"},
    };
}
