#pragma once

// The stand-ins a TovikManager under test runs with, its services built on them, and what the
// chat screen does with a manager.

#include "ConversationViewModel.h"
#include "EngineFakes.h"
#include "RecordClock.h"
#include "SoundManager.h"
#include "TovikManager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

// Never throttles: every reading is a second after the previous one.
class SteppingClock final : public MonotonicClock {
public:
    qint64 nowMs() const override { return m_now += 1000; }

private:
    mutable qint64 m_now = 0;
};

struct ManagerFakes {
    FakeClock clock;
    FakeScheduler scheduler;
    FakeAlertPresenter alerts;
    FakeUrlOpener opener;
    SteppingClock soundClock;

    // The Full Disk Access gate's root and the home folder lie in `dir`.
    TovikManager::Services services(const QTemporaryDir &dir, SoundManager *sounds, ApiKeyStore *apiKeys,
                                    const QString &agentExecutable)
    {
        TovikManager::Services s;
        s.clock = &clock;
        s.scheduler = &scheduler;
        s.sounds = sounds;
        s.alerts = &alerts;
        s.urlOpener = &opener;
        s.apiKeys = apiKeys;
        s.gate = FullDiskAccessGate(dir.filePath("root"), "tester");
        s.agentExecutable = agentExecutable;
        s.homeDirectory = dir.filePath("home");
        return s;
    }

    // Sounds that write each name played into `played`, never throttled; their (empty) files
    // lie in `dir`.
    std::unique_ptr<SoundManager> recordingSounds(const QTemporaryDir &dir, QStringList &played)
    {
        QDir(dir.path()).mkpath("audio/Audio");
        for (const char *name : {"sent", "thinking", "finished"}) {
            QFile file(dir.filePath(QString("audio/Audio/%1.mp3").arg(name)));
            file.open(QIODevice::WriteOnly);
        }
        return std::make_unique<SoundManager>([&played] { return std::make_unique<RecordingPlayer>(played); },
                                              dir.filePath("audio"), soundClock);
    }
};

// What the chat screen does on send.
inline void sendAsTheChatScreen(ConversationViewModel &store, TovikManager &manager, const QString &text)
{
    store.upsertMessage(ChatMessage{RecordClock::newUuidString(), "user", text, store.conversation().id, "",
                                    store.conversation().model, RecordClock::nowSeconds(), 0});
    store.setIsSending(true);
    manager.sendToAgent(text);
}

inline QStringList rolesOf(const ConversationViewModel &store)
{
    QStringList list;
    for (const ChatMessage &m : store.messages())
        list << m.role;
    return list;
}

// The output each terminal session of the live answer shows.
inline QStringList sessionOutputs(TovikManager &manager)
{
    QStringList outputs;
    for (const ToolSession &session : manager.liveMessageBuffer()->toolSessions())
        outputs << session.output.join(QString());
    return outputs;
}
