#pragma once

#include "SoundPlayer.h"

#include <QObject>

class QAudioOutput;
class QMediaPlayer;

// One interface sound played through Qt Multimedia. Playback trouble (no audio device, a file
// the backend cannot decode) is a console line, never an error for the user.
class MediaSoundPlayer final : public QObject, public SoundPlayer {
    Q_OBJECT

public:
    explicit MediaSoundPlayer(QObject *parent = nullptr);
    ~MediaSoundPlayer() override;

    bool load(const QString &filePath, QString *errorDescription) override;
    void playFromStart() override;

    // The factory to install with SoundManager::setSharedPlayerFactory().
    static SoundPlayerFactory factory();

private:
    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_output = nullptr;
    QString m_filePath;
};
