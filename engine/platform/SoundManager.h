#pragma once

#include "MonotonicClock.h"
#include "SoundPlayer.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <memory>

// The three interface sounds, "sent", "thinking" and "finished", from the bundle's "Audio"
// folder. Each sound starts at most once per 0.5 s (measured on a monotonic clock, so a wall
// clock set back cannot silence it). A missing file or audio device is a console line, never
// an error for the caller.
class SoundManager : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 minPlayIntervalMs = 500;

    // `resourcesPath` is the bundle's Resources folder.
    SoundManager(SoundPlayerFactory factory, QString resourcesPath,
                 MonotonicClock &clock = MonotonicClock::system(), QObject *parent = nullptr);

    // The process-wide instance, made on first use with the installed player factory.
    static SoundManager &shared();
    // Installs the real player; call it before the first use of shared().
    static void setSharedPlayerFactory(SoundPlayerFactory factory);

    Q_INVOKABLE void playSound(const QString &name);

    bool hasPlayer(const QString &name) const { return m_audioPlayers.contains(name); }

private:
    void preloadSounds();
    void describeBundle() const;
    QString findSoundFile(const QString &name) const;

    SoundPlayerFactory m_factory;
    QString m_resourcesPath;
    MonotonicClock &m_clock;
    QHash<QString, std::shared_ptr<SoundPlayer>> m_audioPlayers;
    QHash<QString, qint64> m_lastPlayTime;
};
