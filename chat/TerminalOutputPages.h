#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The drawn tail of a command's output, cut into pages of whole lines, each drawn by a text view
// of its own in a list that makes views only for the pages in sight. A text view lays out and
// draws all of its text again on any change, so one view holding the whole tail would make every
// update cost the size of the tail; with pages, an update changes only the last page (new
// output) and the first one (output that scrolled out), and adds or removes whole pages, and
// only the pages in sight are laid out: it costs what it adds.
//
// As one page (`setWhole`), the tail is a single row, for selection across all of it.
//
// Page i holds the text from its start to the line feed that ends it (left out, with a carriage
// return before it: the pages stand one under another, so the break between them is that line
// feed). The last page runs to the end of the output.
class TerminalOutputPages : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by TerminalBlockModel")

public:
    enum Role { PageTextRole = Qt::UserRole + 1 };

    // `output` is the whole output, kept (and grown) by the owner.
    TerminalOutputPages(const QString &output, QObject *parent = nullptr);

    // Pages are closed at the first line end after this many characters.
    void setPageSize(qsizetype characters) { m_pageSize = qMax<qsizetype>(1, characters); }
    qsizetype pageSize() const { return m_pageSize; }
    // One page holding the whole tail instead of pages of `pageSize`, from `start` on.
    void setWhole(bool whole, qsizetype start);
    bool isWhole() const { return m_whole; }

    // The tail is now the output from `start` on, unrelated to what it was.
    void reset(qsizetype start);
    // The output grew, or its tail's start moved on, or both.
    void update(qsizetype start);

    QString pageText(int page) const;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<qsizetype> pageStartsAfter(qsizetype pageStart) const;

    const QString &m_output;
    qsizetype m_pageSize = 2048;
    bool m_whole = false;
    QList<qsizetype> m_starts;  // where each page starts in the output
    qsizetype m_end = 0;        // where the last page ends
};
