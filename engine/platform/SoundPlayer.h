#pragma once

#include <QString>

#include <functional>
#include <memory>

// Plays one short sound file. The shell supplies the real player (Qt Multimedia); the engine
// only loads, rewinds and starts it.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;

    // Loads and prepares the file; false with a description when it cannot be used.
    virtual bool load(const QString &filePath, QString *errorDescription) = 0;
    // Starts the sound from its beginning, also when it is still playing.
    virtual void playFromStart() = 0;
};

using SoundPlayerFactory = std::function<std::unique_ptr<SoundPlayer>()>;
