/*
 * Runs SoundManager against a fake player, a temporary resource folder and a fake clock, so no
 * test needs an audio device or real waiting. Sound files must be written before makeManager() is
 * called, because the manager looks them up and preloads them while it is constructed. Results are
 * read from two places that init() empties before each test: the play log shared by the fake
 * players, and the lines the Diagnostics sink captures.
 */
#include <QtTest>

#include "Diagnostics.h"
#include "EngineFakes.h"
#include "SoundManager.h"

namespace {

struct PlayLog {
    // Base names of the sounds started, in playing order. It lives in the test object, so it can
    // be read whatever becomes of the players.
    QStringList played;
};

class FakeSoundPlayer final : public SoundPlayer {
public:
    FakeSoundPlayer(PlayLog &log, bool loads) : m_log(log), m_loads(loads) {}
    bool load(const QString &filePath, QString *errorDescription) override
    {
        // Recorded even when loading fails. baseName() drops the folder and the extension, so
        // ".../Audio/sent.mp3" is logged as "sent", the same name that playSound() takes.
        m_name = QFileInfo(filePath).baseName();
        if (!m_loads)
            *errorDescription = "no audio device";
        return m_loads;
    }
    void playFromStart() override { m_log.played << m_name; }

private:
    PlayLog &m_log;
    bool m_loads;
    QString m_name;
};

} // namespace

class SoundManagerTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_resources;
    QStringList m_lines;
    PlayLog m_log;
    FakeClock m_clock;

    // The factory captures playersLoad by value, so it can still be called after this function has
    // returned.
    std::unique_ptr<SoundManager> makeManager(bool playersLoad = true)
    {
        return std::make_unique<SoundManager>(
            [this, playersLoad] { return std::make_unique<FakeSoundPlayer>(m_log, playersLoad); },
            m_resources.path(), m_clock);
    }

    void writeSound(const QString &relativePath)
    {
        // "Audio/sent.mp3" creates the Audio folder, while "finished.mp3" has the path "." and
        // lands at the top of the resources.
        QDir(m_resources.path()).mkpath(QFileInfo(relativePath).path());
        QFile file(m_resources.filePath(relativePath));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("ID3");
    }

private slots:
    void init()
    {
        // This removes the top folder as well, so it has to be made again. The clock is not reset:
        // each row builds a new manager and only moves the clock on from where it stands.
        QDir(m_resources.path()).removeRecursively();
        QDir().mkpath(m_resources.path());
        m_lines.clear();
        m_log.played.clear();
        Diagnostics::setSink([this](const QString &line) { m_lines << line; });
    }

    void cleanup() { Diagnostics::setSink({}); }

    void throttlePerNameOnTheMonotonicClock_data()
    {
        QTest::addColumn<QList<int>>("requestTimesMs");
        QTest::addColumn<int>("expectedPlays");
        QTest::newRow("0.3 s apart plays once") << QList<int>{0, 300} << 1;
        // The throttled request at 300 does not restart the interval: 600 is measured from the
        // start at 0, so it plays. Measured from 300 it would be throttled too, giving 1 play.
        QTest::newRow("counted from the last start") << QList<int>{0, 300, 600} << 2;
        QTest::newRow("exactly 0.5 s plays") << QList<int>{0, 500} << 2;
        QTest::newRow("just under 0.5 s is throttled") << QList<int>{0, 499} << 1;
    }

    void throttlePerNameOnTheMonotonicClock()
    {
        QFETCH(QList<int>, requestTimesMs);
        QFETCH(int, expectedPlays);
        writeSound("Audio/sent.mp3");
        writeSound("Audio/thinking.mp3");
        writeSound("Audio/finished.mp3");
        auto sounds = makeManager();
        int previous = 0;
        for (int at : requestTimesMs) {
            // The times in a row are absolute, but the clock takes steps: {0, 300, 600} advances
            // it by 0, 300 and 300.
            m_clock.advance(at - previous);
            previous = at;
            sounds->playSound("thinking");
        }
        QCOMPARE(m_log.played.count("thinking"), expectedPlays);
        // Every request either plays or logs one throttle line. For {0, 300, 600} that is 3
        // requests less 2 plays, so 1 line.
        QCOMPARE(m_lines.count("🔇 SoundManager: Throttled thinking.mp3 (too rapid)"),
                 int(requestTimesMs.size()) - expectedPlays);
        sounds->playSound("finished"); // other names are not throttled by it
        QCOMPARE(m_log.played.count("finished"), 1);
    }

    void missingFilesAndUnknownNamesAreConsoleLinesOnly()
    {
        writeSound("Audio/sent.mp3");
        writeSound("finished.mp3"); // found at the top of the resources too
        auto sounds = makeManager();
        QVERIFY(m_lines.contains("⚠️ SoundManager: Sound file not found: thinking.mp3"));
        QVERIFY(sounds->hasPlayer("sent"));
        QVERIFY(sounds->hasPlayer("finished"));
        // The logged path is the place where the file was found, which shows that the top folder
        // was used and not Audio.
        QVERIFY(m_lines.contains("🔊 SoundManager: Preloaded finished.mp3 from " + m_resources.filePath("finished.mp3")));
        // "thinking" has just been reported as having no file. Both requests end in the same kind
        // of line and start nothing.
        sounds->playSound("thinking");
        sounds->playSound("error");
        QVERIFY(m_lines.contains("⚠️ SoundManager: Player not found for sound: thinking"));
        QVERIFY(m_lines.contains("⚠️ SoundManager: Player not found for sound: error"));
        QVERIFY(m_log.played.isEmpty());
    }

    void noAudioDeviceMeansNoPlayers()
    {
        // The file exists, so the failure below can only come from the player's load().
        writeSound("Audio/sent.mp3");
        auto sounds = makeManager(false);
        QVERIFY(m_lines.contains("⚠️ SoundManager: Failed to preload sent.mp3: no audio device"));
        sounds->playSound("sent");
        QVERIFY(m_log.played.isEmpty());
    }

    void bundleDiagnostics()
    {
        auto withoutAudio = makeManager();
        QVERIFY(m_lines.contains("⚠️ SoundManager: Audio directory not found in bundle"));
        writeSound("Audio/sent.mp3");
        // Drops the lines of the first manager, so the next check can only be met by the second
        // one.
        m_lines.clear();
        auto withAudio = makeManager();
        QVERIFY(m_lines.contains("🔍 SoundManager: Audio directory contents: [\"sent.mp3\"]"));
    }
};

QTEST_GUILESS_MAIN(SoundManagerTest)
#include "tst_sound_manager.moc"
