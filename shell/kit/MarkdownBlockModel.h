#pragma once

#include "MarkdownBlock.h"

#include <QAbstractListModel>
#include <QHash>
#include <QtQml/qqmlregistration.h>

// The blocks of one chat answer for the Markdown view. Setting new Markdown (as an answer streams
// in) updates only the rows that changed, and code that was highlighted once is not highlighted
// again until the appearance changes.
class MarkdownBlockModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString markdown READ markdown WRITE setMarkdown NOTIFY markdownChanged)
    Q_PROPERTY(bool brightMode READ brightMode WRITE setBrightMode NOTIFY brightModeChanged)
    Q_PROPERTY(double fontSize READ fontSize WRITE setFontSize NOTIFY fontSizeChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        HtmlRole,
        PlainTextRole,
        HeadingLevelRole,
        ListDepthRole,
        QuoteDepthRole,
        PreviousQuoteDepthRole,
        MarkerRole,
        IsTaskRole,
        IsCheckedRole,
        ContinuesListRole,
        LanguageRole,
        LanguageLabelRole,
        CodeRole,
        HighlightedCodeRole,
        TableCellsRole,
        TableAlignmentsRole,
    };

    explicit MarkdownBlockModel(QObject *parent = nullptr);

    QString markdown() const { return m_markdown; }
    void setMarkdown(const QString &markdown);
    bool brightMode() const { return m_brightMode; }
    void setBrightMode(bool brightMode);
    double fontSize() const { return m_fontSize; }
    void setFontSize(double fontSize);

    const QList<MarkdownBlock> &blocks() const { return m_blocks; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    static QString kindName(MarkdownBlock::Kind kind);

signals:
    void markdownChanged();
    void brightModeChanged();
    void fontSizeChanged();
    void countChanged();

private:
    void rebuild();
    QString highlightedCode(const MarkdownBlock &block) const;

    QString m_markdown;
    bool m_brightMode = true;
    double m_fontSize = 16;
    QList<MarkdownBlock> m_blocks;
    mutable QHash<QString, QString> m_highlightCache;  // language + NUL + code -> rich text
};
