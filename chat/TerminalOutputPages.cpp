#include "TerminalOutputPages.h"

TerminalOutputPages::TerminalOutputPages(const QString &output, QObject *parent)
    : QAbstractListModel(parent)
    , m_output(output)
{
}

void TerminalOutputPages::setWhole(bool whole, qsizetype start)
{
    if (whole == m_whole)
        return;
    m_whole = whole;
    reset(start);
}

void TerminalOutputPages::reset(qsizetype start)
{
    QList<qsizetype> starts;
    if (start < m_output.size()) {
        starts.append(start);
        starts.append(pageStartsAfter(start));
    }
    // The views of the pages there are take the new pages' text: making views costs more than
    // giving them new text.
    const int kept = int(qMin(starts.size(), m_starts.size()));
    if (m_starts.size() > kept) {
        beginRemoveRows({}, kept, int(m_starts.size()) - 1);
        m_starts.resize(kept);
        endRemoveRows();
    }
    // Every row reads its text from the new pages from here on.
    if (starts.size() > kept) {
        beginInsertRows({}, kept, int(starts.size()) - 1);
        m_starts = starts;
        m_end = m_output.size();
        endInsertRows();
    } else {
        m_starts = starts;
        m_end = m_output.size();
    }
    if (kept > 0)
        emit dataChanged(index(0), index(kept - 1), {PageTextRole});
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
    const QList<qsizetype> added = pageStartsAfter(m_starts.last());
    const bool lastChanged = m_end != m_output.size() || !added.isEmpty();
    const int lastBefore = int(m_starts.size() - 1 - passed);  // the old last page, once the passed ones are gone
    m_end = m_output.size();

    // Pages that scrolled out come back as new pages at the end, with their views.
    const qsizetype reused = qMin(passed, added.size());
    if (reused > 0) {
        beginMoveRows({}, 0, int(reused) - 1, {}, int(m_starts.size()));
        m_starts.remove(0, reused);
        m_starts.append(added.first(reused));
        endMoveRows();
    }
    if (passed > reused) {
        beginRemoveRows({}, 0, int(passed - reused) - 1);
        m_starts.remove(0, passed - reused);
        endRemoveRows();
    }
    const bool firstMoved = m_starts.first() != start;
    m_starts.first() = start;
    if (added.size() > reused) {
        const int first = int(m_starts.size());
        beginInsertRows({}, first, first + int(added.size() - reused) - 1);
        m_starts.append(added.sliced(reused));
        endInsertRows();
    }
    // The rows kept whose text changed, now that every row reads the new pages.
    if (firstMoved && lastBefore > 0)
        emit dataChanged(index(0), index(0), {PageTextRole});
    if (lastChanged || (firstMoved && lastBefore == 0))
        emit dataChanged(index(lastBefore), index(lastBefore + int(reused)), {PageTextRole});
}

// The starts of the pages that follow a page starting at `pageStart` and running to the end of
// the output: each page ends with the line that reaches the page size.
QList<qsizetype> TerminalOutputPages::pageStartsAfter(qsizetype pageStart) const
{
    QList<qsizetype> starts;
    if (m_whole)
        return starts;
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
