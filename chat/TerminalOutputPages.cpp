#include "TerminalOutputPages.h"

TerminalOutputPages::TerminalOutputPages(const QString &output, QObject *parent)
    : QAbstractListModel(parent)
    , m_output(output)
{
}

void TerminalOutputPages::reset(qsizetype start)
{
    beginResetModel();
    m_starts.clear();
    m_end = m_output.size();
    if (start < m_end) {
        m_starts.append(start);
        m_starts.append(pageStartsAfter(start));
    }
    endResetModel();
}

void TerminalOutputPages::update(qsizetype start)
{
    if (m_starts.isEmpty() || start >= m_end) {  // nothing of the old tail is left
        reset(start);
        return;
    }
    qsizetype passed = 0;
    while (passed + 1 < m_starts.size() && m_starts.at(passed + 1) <= start)
        ++passed;
    if (passed > 0) {
        beginRemoveRows({}, 0, int(passed) - 1);
        m_starts.remove(0, passed);
        endRemoveRows();
    }
    const bool firstMoved = m_starts.first() != start;
    m_starts.first() = start;
    const bool lastGrew = m_end != m_output.size();
    m_end = m_output.size();

    const int last = int(m_starts.size()) - 1;
    const QList<qsizetype> added = pageStartsAfter(m_starts.last());
    if (firstMoved && last > 0)
        emit dataChanged(index(0), index(0), {PageTextRole});
    if (lastGrew || (firstMoved && last == 0))
        emit dataChanged(index(last), index(last), {PageTextRole});
    if (!added.isEmpty()) {
        beginInsertRows({}, last + 1, last + int(added.size()));
        m_starts.append(added);
        endInsertRows();
    }
}

// The starts of the pages that follow a page starting at `pageStart` and running to the end of
// the output: each page ends with the line that reaches the page size.
QList<qsizetype> TerminalOutputPages::pageStartsAfter(qsizetype pageStart) const
{
    QList<qsizetype> starts;
    const qsizetype size = m_output.size();
    while (size - pageStart > m_pageSize) {
        const qsizetype lineEnd = m_output.indexOf(u'\n', pageStart + m_pageSize - 1);
        if (lineEnd < 0)
            break;  // one long line so far: the page grows with it
        pageStart = lineEnd + 1;
        starts.append(pageStart);
    }
    return starts;
}

QString TerminalOutputPages::pageText(int page) const
{
    if (page < 0 || page >= m_starts.size())
        return {};
    const qsizetype start = m_starts.at(page);
    qsizetype end = m_end;
    if (page + 1 < m_starts.size()) {
        end = m_starts.at(page + 1) - 1;  // the line feed between two pages
        if (end > start && m_output.at(end - 1) == u'\r')
            --end;
    }
    return m_output.sliced(start, end - start);
}

int TerminalOutputPages::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_starts.size());
}

QVariant TerminalOutputPages::data(const QModelIndex &index, int role) const
{
    if (role != PageTextRole || !index.isValid())
        return {};
    return pageText(index.row());
}

QHash<int, QByteArray> TerminalOutputPages::roleNames() const
{
    return {{PageTextRole, "pageText"}};
}
