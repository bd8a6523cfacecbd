/*
 * Plays one local sound file through a media player and audio output that are children of this
 * object. Loading checks only that the file is readable; playback errors arrive later through a
 * signal and are printed.
 */
#include "MediaSoundPlayer.h"

#include "Diagnostics.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>

MediaSoundPlayer::MediaSoundPlayer(QObject *parent)
    : QObject(parent), m_player(new QMediaPlayer(this)), m_output(new QAudioOutput(this))
{
    m_player->setAudioOutput(m_output);
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString &description) {
        Diagnostics::print(QStringLiteral("⚠️ SoundManager: Cannot play ") + QFileInfo(m_filePath).fileName()
                           + QStringLiteral(": ") + description);
    });
}

MediaSoundPlayer::~MediaSoundPlayer() = default;

bool MediaSoundPlayer::load(const QString &filePath, QString *errorDescription)
{
    const QFileInfo info(filePath);
    // A failed load returns before touching the player, so the earlier sound stays loaded.
    if (!info.isFile() || !info.isReadable()) {
        if (errorDescription)
            *errorDescription = QStringLiteral("The file cannot be read.");
        return false;
    }
    // Set before the source, because the error handler names this file.
    m_filePath = filePath;
    m_player->setSource(QUrl::fromLocalFile(info.absoluteFilePath()));
    return true;
}

void MediaSoundPlayer::playFromStart()
{
    // Rewinding first makes a call during playback start the sound over.
    m_player->setPosition(0);
    m_player->play();
}

SoundPlayerFactory MediaSoundPlayer::factory()
{
    return [] { return std::make_unique<MediaSoundPlayer>(); };
}
