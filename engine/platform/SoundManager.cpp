/*
 * Loads the interface sounds once, at construction, and afterwards only replays them. The
 * constructor runs preloadSounds(), which looks up each file, makes a player for it with the
 * factory and keeps the player only if loading succeeds. playSound() works from that table alone,
 * so a sound that failed to load stays silent for the life of the object.
 */
#include "SoundManager.h"

#include "AppBundle.h"
#include "Diagnostics.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>

namespace {

const QStringList soundNames{QStringLiteral("sent"), QStringLiteral("thinking"), QStringLiteral("finished")};

// Guards the factory slot, which setSharedPlayerFactory() writes and shared() reads.
QMutex factoryMutex;
SoundPlayerFactory &sharedFactory()
{
    static SoundPlayerFactory factory;
    return factory;
}

} // namespace

SoundManager::SoundManager(SoundPlayerFactory factory, QString resourcesPath, MonotonicClock &clock,
                           QObject *parent)
    : QObject(parent), m_factory(std::move(factory)), m_resourcesPath(std::move(resourcesPath)), m_clock(clock)
{
    Diagnostics::print(QStringLiteral("🔊 SoundManager: Audio session ready for macOS"));
    preloadSounds();
}

SoundManager &SoundManager::shared()
{
    // Built once and never deleted, so no destructor runs at process exit. The factory is copied
    // here, so one installed later has no effect on this instance. The lock is held through
    // preloading, so the factory must not call setSharedPlayerFactory() itself: QMutex is not
    // recursive.
    static SoundManager *instance = [] {
        QMutexLocker lock(&factoryMutex);
        return new SoundManager(sharedFactory(), AppBundle::resourcesPath());
    }();
    return *instance;
}

void SoundManager::setSharedPlayerFactory(SoundPlayerFactory factory)
{
    QMutexLocker lock(&factoryMutex);
    sharedFactory() = std::move(factory);
}

void SoundManager::describeBundle() const
{
    if (m_resourcesPath.isEmpty())
        return;
    Diagnostics::print(QStringLiteral("🔍 SoundManager: Bundle resource path: ") + m_resourcesPath);
    const QDir audio(m_resourcesPath + QStringLiteral("/Audio"));
    if (!audio.exists()) {
        Diagnostics::print(QStringLiteral("⚠️ SoundManager: Audio directory not found in bundle"));
        return;
    }
    Diagnostics::print(QStringLiteral("🔍 SoundManager: Audio directory found at: ") + audio.absolutePath());
    const QFileInfo info(audio.absolutePath());
    if (!info.isReadable()) {
        Diagnostics::print(QStringLiteral("⚠️ SoundManager: Cannot read Audio directory: permission denied"));
        return;
    }
    QStringList quoted;
    for (const QString &entry : audio.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        quoted << QLatin1Char('"') + entry + QLatin1Char('"');
    Diagnostics::print(QStringLiteral("🔍 SoundManager: Audio directory contents: [") + quoted.join(QStringLiteral(", "))
                       + QLatin1Char(']'));
}

QString SoundManager::findSoundFile(const QString &name) const
{
    const QString fileName = name + QStringLiteral(".mp3");
    // The Audio folder wins over the Resources root when both hold the file.
    for (const QString &candidate : {m_resourcesPath + QStringLiteral("/Audio/") + fileName,
                                     m_resourcesPath + QLatin1Char('/') + fileName}) {
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return {};
}

void SoundManager::preloadSounds()
{
    describeBundle();
    for (const QString &name : soundNames) {
        const QString path = findSoundFile(name);
        if (path.isEmpty()) {
            Diagnostics::print(QStringLiteral("⚠️ SoundManager: Sound file not found: ") + name + QStringLiteral(".mp3"));
            continue;
        }
        std::unique_ptr<SoundPlayer> player = m_factory ? m_factory() : nullptr;
        // This text is what gets printed when there is no factory or it returns null, because
        // load() is then not reached to replace it.
        QString error = QStringLiteral("no audio player available");
        if (!player || !player->load(path, &error)) {
            Diagnostics::print(QStringLiteral("⚠️ SoundManager: Failed to preload ") + name + QStringLiteral(".mp3: ") + error);
            continue;
        }
        // QHash needs copyable values, which a unique_ptr is not, hence the shared_ptr.
        m_audioPlayers.insert(name, std::shared_ptr<SoundPlayer>(std::move(player)));
        Diagnostics::print(QStringLiteral("🔊 SoundManager: Preloaded ") + name + QStringLiteral(".mp3 from ") + path);
    }
}

void SoundManager::playSound(const QString &name)
{
    const auto player = m_audioPlayers.constFind(name);
    if (player == m_audioPlayers.constEnd()) {
        Diagnostics::print(QStringLiteral("⚠️ SoundManager: Player not found for sound: ") + name);
        return;
    }
    const qint64 now = m_clock.nowMs();
    const auto last = m_lastPlayTime.constFind(name);
    // A sound not yet played has no entry and passes. After a start at 1000 ms, a call at 1499 is
    // dropped and one at 1500 plays.
    if (last != m_lastPlayTime.constEnd() && now - *last < minPlayIntervalMs) {
        Diagnostics::print(QStringLiteral("🔇 SoundManager: Throttled ") + name + QStringLiteral(".mp3 (too rapid)"));
        return;
    }
    (*player)->playFromStart();
    // Only real starts are recorded, so dropped calls do not extend the wait: of calls at 0, 300
    // and 600 ms, the first and third play.
    m_lastPlayTime.insert(name, now);
    Diagnostics::print(QStringLiteral("🔊 SoundManager: Playing ") + name + QStringLiteral(".mp3"));
}
