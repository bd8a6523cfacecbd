#pragma once

// The stand-ins a TovikManager under test runs with, and its services built on them.

#include "EngineFakes.h"
#include "TovikManager.h"

#include <QTemporaryDir>

struct ManagerFakes {
    FakeClock clock;
    FakeScheduler scheduler;
    FakeAlertPresenter alerts;
    FakeUrlOpener opener;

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
};
