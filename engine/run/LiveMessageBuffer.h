#pragma once

#include "CommandOutputBlanker.h"
#include "ToolSession.h"

#include <QList>
#include <QObject>
#include <QString>

// What the agent produces during one run: the growing answer text and one terminal session per
// shell command. Feeding operations do nothing while no session is active; clearing and
// finishing work in both states. Main thread only.
class LiveMessageBuffer : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString content READ content WRITE setContent NOTIFY contentChanged)
    Q_PROPERTY(bool isActive READ isActive WRITE setIsActive NOTIFY isActiveChanged)
    Q_PROPERTY(QList<ToolSession> toolSessions READ toolSessions NOTIFY toolSessionsChanged)

public:
    explicit LiveMessageBuffer(QObject *parent = nullptr);

    const QString &content() const { return m_content; }
    bool isActive() const { return m_isActive; }
    const QList<ToolSession> &toolSessions() const { return m_toolSessions; }

    // The owner writes these directly: streamed text deltas go straight into `content`, and a
    // cancelled or reset run ends the session by clearing `isActive`.
    void setContent(const QString &content);
    void setIsActive(bool active);

    Q_INVOKABLE void startSession();
    Q_INVOKABLE void appendAgentMessage(const QString &text);
    Q_INVOKABLE void startToolCall(const QString &callId, const QString &command);
    Q_INVOKABLE void updateToolOutput(const QString &callId, const QString &chunk);
    // A chunk of a command's output as the agent streams it, on one of the command's streams
    // ("stdout", "stderr"): shown with the API key blanked. A stream's last few characters may
    // wait for its next chunk (they could begin the key); the command's end lets them out.
    Q_INVOKABLE void appendCommandOutput(const QString &callId, const QString &stream, const QString &chunk);
    // The command's whole output, as its end reports it, in place of the chunks streamed so
    // far, so the terminal block shows it once; the API key blanked. Chunks that already read
    // the same text stay.
    Q_INVOKABLE void replaceToolOutput(const QString &callId, const QString &output);
    Q_INVOKABLE void completeToolCall(const QString &callId);
    Q_INVOKABLE void clearToolSessions();
    // Ends the session and returns its text; the text and the terminal sessions stay visible,
    // with the output the sessions' streams still held.
    Q_INVOKABLE QString finishSession();

signals:
    void contentChanged();
    void isActiveChanged();
    void toolSessionsChanged();

private:
    ToolSession *firstSession(const QString &callId);
    void releaseHeldOutput(const QString &callId);

    QString m_content;
    bool m_isActive = false;
    QList<ToolSession> m_toolSessions;
    CommandOutputBlanker m_outputBlanker;
};
