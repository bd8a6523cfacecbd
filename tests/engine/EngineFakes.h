/*
 * Lets a test drive time, alerts, key storage and sound by hand, with no real service behind them.
 * The clock and the scheduler hold separate times, so a test that needs both to move must advance
 * both. Scheduled actions, alert answers and held keyring answers run inside the test's own calls
 * to advance(), choose() and answerHeld(). What the engine asked for stays in public lists and
 * counters for the test to read.
 */
#pragma once

// Hand-driven stand-ins for the engine's clock, scheduler, URL opener and alert presenter.

#include "AlertPresenter.h"
#include "DelayScheduler.h"
#include "MonotonicClock.h"
#include "UrlOpener.h"

#include <QList>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>

class FakeClock final : public MonotonicClock {
public:
    qint64 nowMs() const override { return m_now; }
    void advance(qint64 ms) { m_now += ms; }

private:
    qint64 m_now = 1'000'000;
};

// Actions run only when the test advances time past them, in due order (ties by scheduling).
class FakeScheduler final : public DelayScheduler {
public:
    // Tickets count up from 1, so 0 is never given out. A zero delay does not run the action here:
    // it waits for the next advance(), for which advance(0) is enough.
    Ticket schedule(std::chrono::milliseconds delay, QObject *context, std::function<void()> action) override
    {
        m_pending.append({m_now + delay.count(), ++m_lastTicket, QPointer<QObject>(context), std::move(action)});
        return m_lastTicket;
    }

    void cancel(Ticket ticket) override
    {
        m_pending.removeIf([&](const Item &item) { return item.ticket == ticket; });
    }

    // Searches again after each action, as an action may schedule or cancel others. From time 0,
    // advance(100) runs an action due at 30; if that schedules one 50 ms later, it is due at 80
    // and runs in the same call, while one due at 120 stays pending.
    void advance(qint64 ms)
    {
        const qint64 target = m_now + ms;
        for (;;) {
            auto next = std::min_element(m_pending.begin(), m_pending.end(), [](const Item &a, const Item &b) {
                return a.due != b.due ? a.due < b.due : a.ticket < b.ticket;
            });
            if (next == m_pending.end() || next->due > target)
                break;
            // Taken out before it runs: the action may change m_pending, which would invalidate
            // the iterator.
            Item item = *next;
            m_pending.erase(next);
            m_now = item.due;
            // The QPointer turns null when its object is destroyed, so the action is dropped. A
            // null context has the same effect.
            if (item.context)
                item.action();
        }
        m_now = target;
    }

    // Still counts an action whose context is gone, until its due time has passed.
    int pendingCount() const { return int(m_pending.size()); }

private:
    struct Item {
        qint64 due;
        Ticket ticket;
        QPointer<QObject> context;
        std::function<void()> action;
    };
    qint64 m_now = 0;
    Ticket m_lastTicket = 0;
    QList<Item> m_pending;
};

class FakeUrlOpener final : public UrlOpener {
public:
    bool openUrl(const QUrl &url) override
    {
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;
};

// Records each alert; the test answers it with choose().
class FakeAlertPresenter final : public AlertPresenter {
public:
    void present(const AlertRequest &request, Choice onChoice) override
    {
        requests.append(request);
        choices.push_back(std::move(onChoice));
    }

    // Answers the oldest open alert. Its entry in `requests` stays, so the two containers differ
    // in length after the first answer.
    void choose(int buttonIndex)
    {
        if (choices.empty())
            qFatal("FakeAlertPresenter: no alert is shown");
        // Removed before the call, so a callback may present the next alert.
        Choice choice = std::move(choices.front());
        choices.pop_front();
        choice(buttonIndex);
    }

    QList<AlertRequest> requests;
    std::deque<Choice> choices;
};

#include "SecretStore.h"

#include <QHash>

// An in-memory keyring; `available` false plays a session with no keyring service, `failing`
// one that refuses. It answers at once, or, with `holdAnswers`, when `answerHeld` is called.
class FakeSecretStore final : public SecretStore {
public:
    void read(const QString &key, ReadCallback done) override
    {
        ++reads;
        // The entry and the failure flags are looked up when the answer is given, so a test can
        // still change them while it is held.
        answer([this, key, done] {
            if (const std::optional<Result> failure = failureResult())
                done(*failure, QString());
            else if (!entries.contains(key))
                done(Result::NotFound, QString());
            else
                done(Result::Ok, entries.value(key));
        });
    }
    void write(const QString &key, const QString &value, Callback done) override
    {
        answer([this, key, value, done] {
            if (const std::optional<Result> failure = failureResult())
                return done(*failure);
            entries.insert(key, value);
            done(Result::Ok);
        });
    }
    void remove(const QString &key, Callback done) override
    {
        answer([this, key, done] {
            if (const std::optional<Result> failure = failureResult())
                return done(*failure);
            entries.remove(key);
            done(Result::Ok);
        });
    }
    // Gives the oldest held answer; false when none is held.
    bool answerHeld()
    {
        if (held.empty())
            return false;
        auto next = std::move(held.front());
        held.pop_front();
        next();
        return true;
    }

    bool available = true;
    bool failing = false;
    bool holdAnswers = false;
    int reads = 0;
    QHash<QString, QString> entries;

private:
    std::optional<Result> failureResult() const
    {
        // A missing keyring wins when both flags are set.
        if (!available)
            return Result::Unavailable;
        if (failing)
            return Result::Failed;
        return std::nullopt;
    }
    void answer(std::function<void()> step)
    {
        // Clearing holdAnswers does not release answers already held; later requests then overtake
        // them.
        if (holdAnswers)
            held.push_back(std::move(step));
        else
            step();
    }

    std::deque<std::function<void()>> held;
};

#include "SoundPlayer.h"

#include <QFileInfo>
#include <QStringList>

// A sound player that writes the name of every sound it plays into `played`.
class RecordingPlayer final : public SoundPlayer {
public:
    // Keeps a reference, so the list must outlive the player.
    explicit RecordingPlayer(QStringList &played) : m_played(played) {}
    bool load(const QString &filePath, QString *) override
    {
        // "audio/Audio/sent.mp3" gives "sent". The file is never opened.
        m_name = QFileInfo(filePath).baseName();
        return true;
    }
    void playFromStart() override { m_played << m_name; }

private:
    QStringList &m_played;
    QString m_name;
};
