#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// How far one table of an answer is scrolled sideways. A long table is shown as pieces of a few
// rows each; they all follow this one position, so its columns stay lined up and the table moves
// as one. It outlives the pieces, which a long answer builds and lets go as they scroll by.
class MarkdownTableScroll : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Given by the answer's block model")

    Q_PROPERTY(qreal x READ x WRITE setX NOTIFY xChanged)

public:
    explicit MarkdownTableScroll(QObject *parent = nullptr) : QObject(parent) {}

    qreal x() const { return m_x; }
    void setX(qreal x)
    {
        if (qFuzzyCompare(x + 1, m_x + 1))
            return;
        m_x = x;
        emit xChanged();
    }

signals:
    void xChanged();

private:
    qreal m_x = 0;
};
