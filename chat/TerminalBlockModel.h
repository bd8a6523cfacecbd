#pragma once

#include "TerminalOutputPages.h"
#include "ToolSession.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <deque>

// What a terminal block shows of one shell command. The output chunks are pieces of a byte
// stream cut anywhere, so they are joined exactly as they came. The whole output stays here;
// the view draws only a bounded tail of it, with a plain note of how much it left out, so a
// command that prints megabytes never freezes the window. New chunks are appended to the cached
// text; nothing is rebuilt from all chunks on each update.
//
// The tail's start only moves on as output grows, so the lines and bytes it passes over are
// counted once: an update of the model costs what it adds, not the size of the tail.
//
// The view draws the tail as `pages`: while the command runs, pages of whole lines, of which only
// those in sight are laid out, so an update of the view also costs what it adds; once the command
// has ended, one page holds the whole tail, so a selection can span all of it.
class TerminalBlockModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString command READ command WRITE setCommand NOTIFY commandChanged)
    Q_PROPERTY(QStringList chunks READ chunks WRITE setChunks NOTIFY outputChanged)
    Q_PROPERTY(bool isComplete READ isComplete WRITE setComplete NOTIFY isCompleteChanged)
    Q_PROPERTY(QString commandText READ commandText NOTIFY commandChanged)
    Q_PROPERTY(bool hasOutput READ hasOutput NOTIFY outputChanged)
    Q_PROPERTY(QString shownOutput READ shownOutput NOTIFY outputChanged)
    Q_PROPERTY(QString omittedNote READ omittedNote NOTIFY outputChanged)
    Q_PROPERTY(int maxShownCharacters READ maxShownCharacters WRITE setMaxShownCharacters NOTIFY outputChanged)
    Q_PROPERTY(TerminalOutputPages *pages READ pages CONSTANT)

public:
    static constexpr int defaultMaxShownCharacters = 32 * 1024;

    explicit TerminalBlockModel(QObject *parent = nullptr);

    // Takes the command, its chunks and whether it has ended, from the view's session.
    Q_INVOKABLE void setSession(const ToolSession &session);

    QString command() const { return m_command; }
    void setCommand(const QString &command);
    bool isComplete() const { return m_isComplete; }
    void setComplete(bool isComplete);

    // Takes the session's chunk list. When it is the list seen before with chunks added at its
    // end (the streaming case), only the new chunks are appended.
    void setChunks(const QStringList &chunks);
    QStringList chunks() const { return m_chunks; }
    void appendChunk(const QString &chunk);

    // The command with surrounding white space and line breaks removed.
    QString commandText() const { return m_command.trimmed(); }

    // The whole output, every chunk joined as it came.
    Q_INVOKABLE QString fullOutput() const { return m_fullOutput; }
    bool hasOutput() const { return !m_fullOutput.isEmpty(); }

    // The tail that is drawn, at most maxShownCharacters long, starting at a line start when one
    // is near the cut.
    QString shownOutput() const { return m_fullOutput.sliced(m_shownStart); }
    qsizetype omittedCharacters() const { return m_shownStart; }
    qsizetype omittedLines() const { return m_omittedLines; }
    // Empty when everything is shown.
    QString omittedNote() const;

    int maxShownCharacters() const { return m_maxShown; }
    void setMaxShownCharacters(int characters);

    // The tail in pages, kept up to date with `shownOutput`.
    TerminalOutputPages *pages() const { return m_pages; }

    // Fill and border opacity of white for the panel.
    Q_INVOKABLE static double fillOpacity(bool dark) { return dark ? 0.04 : 0.06; }
    Q_INVOKABLE static double borderOpacity(bool dark) { return dark ? 0.08 : 0.12; }
    // White at those opacities is all but invisible on the light background: the light scheme
    // adds an outline of black at this opacity around the panel (none in the dark scheme).
    Q_INVOKABLE static double outlineOpacity(bool dark) { return dark ? 0.0 : 0.12; }

signals:
    void commandChanged();
    void isCompleteChanged();
    void outputChanged();

private:
    void clearOutput();
    void appendWithoutNotifying(const QString &chunk);
    void recomputeShownTail();
    void advanceShownTail();

    QString m_command;
    bool m_isComplete = false;
    int m_maxShown = defaultMaxShownCharacters;

    QStringList m_chunks;  // the list last given; shares its data with the caller's
    QString m_fullOutput;
    qsizetype m_chunkCount = 0;
    QString m_firstChunk;
    QString m_lastChunk;

    qsizetype m_shownStart = 0;      // where the tail starts in m_fullOutput; it only moves on
    std::deque<qsizetype> m_lineStarts;  // line starts after the tail's start, in order
    qsizetype m_omittedLines = 0;    // of m_fullOutput before m_shownStart
    qsizetype m_omittedUtf8Bytes = 0;

    TerminalOutputPages *m_pages;
};
