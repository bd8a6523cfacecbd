#pragma once

#include "TerminalOutputLine.h"

#include <QList>
#include <QObject>

// The terminal lines of the current run. The run orchestrator empties them when a run opens.
class TerminalManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isActive READ isActive WRITE setIsActive NOTIFY isActiveChanged)

public:
    explicit TerminalManager(QObject *parent = nullptr);

    const QList<TerminalOutputLine> &output() const { return m_output; }
    bool isActive() const { return m_isActive; }
    void setIsActive(bool active);

    // Empties `output`; observers are told even when it was already empty.
    Q_INVOKABLE void clearOutput();

signals:
    void outputChanged();
    void isActiveChanged();

private:
    QList<TerminalOutputLine> m_output;
    bool m_isActive = false;
};
