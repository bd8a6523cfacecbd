#pragma once

#include "MarkdownBlock.h"

#include <QAbstractListModel>
#include <QFuture>
#include <QHash>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The blocks of one chat answer for the Markdown view. Setting new Markdown (as an answer streams
// in) updates only the rows that changed. Code is coloured in the background: a block shows its
// code as plain text until its colours are ready, and code that was highlighted once is not
// highlighted again until the appearance changes.
class MarkdownBlockModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString markdown READ markdown WRITE setMarkdown NOTIFY markdownChanged)
    Q_PROPERTY(bool brightMode READ brightMode WRITE setBrightMode NOTIFY brightModeChanged)
    Q_PROPERTY(double fontSize READ fontSize WRITE setFontSize NOTIFY fontSizeChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    Q_PROPERTY(bool isHighlighting READ isHighlighting NOTIFY highlightingFinished)

public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        HtmlRole,
        PlainTextRole,
        HeadingLevelRole,
        ListDepthRole,
        QuoteDepthRole,
        PreviousQuoteDepthRole,
        FollowsCodeBlockRole,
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

    // True while some code block still waits for its colours.
    bool isHighlighting() const { return !m_pendingHighlights.isEmpty(); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    static QString kindName(MarkdownBlock::Kind kind);

signals:
    void markdownChanged();
    void brightModeChanged();
    void fontSizeChanged();
    void countChanged();
    void highlightingFinished();

private:
    void rebuild();
    QString highlightedCode(const MarkdownBlock &block) const;
    QString highlightKey(const MarkdownBlock &block) const;
    void requestHighlights();
    void takeHighlight(const QString &key, bool brightMode, const QString &html);
    void cancelPendingHighlights(const std::function<bool(const QString &key)> &isStale);

    QString m_markdown;
    bool m_brightMode = true;
    double m_fontSize = 16;
    QList<MarkdownBlock> m_blocks;
    mutable QHash<QString, QString> m_highlightCache;  // highlightKey -> rich text
    QHash<QString, QFuture<QString>> m_pendingHighlights;  // highlightKey -> background work
};
