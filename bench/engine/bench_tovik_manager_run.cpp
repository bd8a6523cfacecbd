// A whole run through TovikManager with the scripted stand-in agent streaming 20 MB of command
// output (8 KiB Base64 chunks, then the aggregated output at the command's end), until the run
// is "Ready" with all output in the terminal session and the answer shown.
//
// Reported per run:
//   agent_s        the stand-in's own writing time (its output drained and dropped, no engine)
//   run_s          sendToAgent until the answer is shown and the session is complete
//   cost_ratio     (run_s - agent_s) / agent_s: what the engine adds, in agent writing times
//   peak_rss_mb    growth of this process's peak resident memory during the run (the most of
//                  all iterations; the limit is three times output_mb)
//   output_mb      the command's output size
// The stand-in is found next to the tests (build/tests/support/tovik_standin_agent) or at
// $TOVIK_STANDIN_AGENT.
//
// wholeRunReplayedAtPipeSpeed: the same 20 MB run, written by a replayer that answers the
// request by copying a recording in the real agent's line shapes to its output (`cat`, so at
// pipe speed). Reported:
//   main_cpu_ms_per_mb   CPU time of the app's main thread from sendToAgent until the run is
//                        "Ready" with everything shown, per MB of command output (target: 10)
//   main_sys_ms_per_mb   the part of it spent in the kernel (pipe reads, page faults); on a
//                        shared machine this part varies most from run to run
//   main_faults_per_mb   minor page faults of the main thread meanwhile, per MB
//   run_s, output_mb, peak_rss_mb as above
#include "ApiKeyStore.h"
#include "ConversationViewModel.h"
#include "Diagnostics.h"
#include "SecretStore.h"
#include "SoundManager.h"
#include "TovikManager.h"

#include "../ListingOutput.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <malloc.h>
#include <sys/resource.h>
#include <time.h>

namespace {

constexpr qsizetype outputBytes = 20 * 1024 * 1024;

class NoKeyring final : public SecretStore {
public:
    void read(const QString &, ReadCallback done) override { done(Result::Unavailable, QString()); }
    void write(const QString &, const QString &, Callback done) override { done(Result::Unavailable); }
    void remove(const QString &, Callback done) override { done(Result::Unavailable); }
};

QString standInPath()
{
    const QString overridden = qEnvironmentVariable("TOVIK_STANDIN_AGENT");
    if (!overridden.isEmpty())
        return overridden;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../../tests/support/tovik_standin_agent");
}

QByteArray escapedOutput()
{
    return escapedListing(outputBytes);
}

QString writeScenario(const QTemporaryDir &dir)
{
    const QByteArray output = escapedOutput();
    QFile file(dir.filePath(QStringLiteral("scenario.txt")));
    file.open(QIODevice::WriteOnly);
    file.write("[user_input]\ntask_started\nexec call1 [\"bash\",\"-lc\",\"ls -laR ~\"]\n");
    file.write("output call1 stdout 8192 " + output + "\n");
    file.write("end call1 0 " + output + "\n");
    file.write("message Listed everything.\ntask_complete\nexit 0\n");
    return file.fileName();
}

qint64 peakRssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

// Hands freed heap memory back to the system first: memory freed by the set-up (the scenario
// text, the agent-only pass, an earlier iteration) could otherwise be reused by the run without
// showing as growth.
void resetPeakRss()
{
    malloc_trim(0);
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

// The stand-in alone: its output is read and dropped as fast as it comes.
double agentWritingSeconds(const QString &scenario)
{
    QProcess agent;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("STANDIN_SCENARIO"), scenario);
    agent.setProcessEnvironment(env);
    QObject::connect(&agent, &QProcess::readyReadStandardOutput, [&] { agent.readAllStandardOutput(); });
    QObject::connect(&agent, &QProcess::readyReadStandardError, [&] { agent.readAllStandardError(); });
    QElapsedTimer timer;
    timer.start();
    agent.start(standInPath(), {});
    agent.waitForStarted();
    agent.write(R"({"id":"msg1","op":{"type":"user_input","items":[{"type":"text","text":"list"}]}})" "\n");
    QEventLoop loop;
    QObject::connect(&agent, &QProcess::finished, &loop, &QEventLoop::quit);
    loop.exec();
    return timer.nsecsElapsed() / 1e9;
}

double mainThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

struct ThreadUsage {
    double systemSeconds = 0;
    long minorFaults = 0;
};

ThreadUsage mainThreadUsage()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return {double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6, usage.ru_minflt};
}

struct MeasuredRun {
    double seconds = 0;          // sendToAgent until the run is over
    double mainCpuSeconds = 0;   // CPU time of this (the main) thread meanwhile
    ThreadUsage mainUsage;       // its kernel part and page faults
    bool isComplete = false;     // "Ready", all output in the session, the answer shown
};

// One run of "list everything" through a manager whose agent is `executable`, with `environment`
// added to the agent's.
MeasuredRun runThroughManager(ApiKeyStore &keys, SoundManager &sounds, const QString &home, const QString &executable,
                              const QMap<QString, QString> &environment)
{
    TovikManager::Services services;
    services.sounds = &sounds;
    services.apiKeys = &keys;
    services.agentExecutable = executable;
    services.homeDirectory = home;
    TovikManager manager(services);
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        manager.cliRunner()->environmentVariables.insert(it.key(), it.value());
    ConversationViewModel store;
    manager.setConversationViewModel(&store);

    MeasuredRun run;
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = mainThreadCpuSeconds();
    const ThreadUsage usageStart = mainThreadUsage();
    manager.sendToAgent(QStringLiteral("list everything"));
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (manager.didReceiveTaskCompleteForCurrentRun() || !manager.isCurrentlyExecuting())
            loop.quit();
    });
    check.start(1);
    loop.exec();
    run.mainCpuSeconds = mainThreadCpuSeconds() - cpuStart;
    const ThreadUsage usageEnd = mainThreadUsage();
    run.mainUsage = {usageEnd.systemSeconds - usageStart.systemSeconds, usageEnd.minorFaults - usageStart.minorFaults};
    run.seconds = timer.nsecsElapsed() / 1e9;

    const QList<ToolSession> &sessions = manager.liveMessageBuffer()->toolSessions();
    qsizetype shown = 0;
    for (const QString &chunk : sessions.value(0).output)
        shown += chunk.size();
    run.isComplete = manager.status() == QStringLiteral("Ready") && sessions.size() == 1 && sessions.first().isComplete
                     && shown >= outputBytes && !store.messages().isEmpty()
                     && store.messages().last().content == QStringLiteral("Listed everything.");
    return run;
}

void wholeRunWith20MbOfOutput(benchmark::State &state)
{
    if (!QFileInfo(standInPath()).isExecutable()) {
        state.SkipWithError("stand-in agent not built (build the tests, or set TOVIK_STANDIN_AGENT)");
        return;
    }
    Diagnostics::setEnabled(false);
    QTemporaryDir dir;
    const QString scenario = writeScenario(dir);
    QDir(dir.path()).mkpath(QStringLiteral("home"));
    NoKeyring keyring;
    ApiKeyStore keys(keyring);
    SoundManager sounds(nullptr, dir.filePath(QStringLiteral("no-audio")));

    double agentTotal = 0, runTotal = 0, peakGrowthMb = 0;
    bool complete = true;
    for (auto _ : state) {
        const double agentSeconds = agentWritingSeconds(scenario);

        resetPeakRss();
        const qint64 rssBefore = peakRssKb();
        const MeasuredRun run = runThroughManager(keys, sounds, dir.filePath(QStringLiteral("home")), standInPath(),
                                                  {{QStringLiteral("STANDIN_SCENARIO"), scenario}});
        const double runSeconds = run.seconds;
        complete = complete && run.isComplete;
        peakGrowthMb = std::max(peakGrowthMb, (peakRssKb() - rssBefore) / 1024.0);
        state.SetIterationTime(runSeconds);
        agentTotal += agentSeconds;
        runTotal += runSeconds;
    }
    if (!complete)
        state.SkipWithError("the run did not end with all output and the answer shown");
    const double iterations = double(state.iterations());
    state.counters["agent_s"] = agentTotal / iterations;
    state.counters["run_s"] = runTotal / iterations;
    state.counters["cost_ratio"] = (runTotal - agentTotal) / agentTotal;
    state.counters["peak_rss_mb"] = peakGrowthMb;
    state.counters["output_mb"] = double(outputBytes) / (1024.0 * 1024.0);
}

BENCHMARK(wholeRunWith20MbOfOutput)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The run as the real agent writes it: 8 KiB Base64 output chunks, then the command end with
// the output as "stdout", "aggregated_output" and "formatted_output", then the answer.
void writeRecording(const QString &path)
{
    QByteArray output = listing(outputBytes);
    output.truncate(outputBytes);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(R"({"id":"msg2","msg":{"type":"task_started"}})" "\n");
    file.write(R"({"id":"msg2","msg":{"type":"exec_command_begin","call_id":"call1","command":["bash","-lc","ls -laR ~"],"cwd":"/home/alice","parsed_cmd":[{"type":"unknown","cmd":"ls -laR ~"}]}})" "\n");
    for (qsizetype at = 0; at < output.size(); at += 8192) {
        file.write(R"({"id":"msg2","msg":{"type":"exec_command_output_delta","call_id":"call1","stream":"stdout","chunk":")"
                   + output.mid(at, 8192).toBase64() + "\"}}\n");
    }
    const QByteArray escaped = QByteArray(output).replace("\n", "\\n");
    file.write(R"({"id":"msg2","msg":{"type":"exec_command_end","call_id":"call1","stdout":")" + escaped
               + R"(","stderr":"","aggregated_output":")" + escaped + R"(","exit_code":0,"duration":{"secs":1,"nanos":0},"formatted_output":")"
               + escaped + "\"}}\n");
    file.write(R"({"id":"msg2","msg":{"type":"agent_message","message":"Listed everything."}})" "\n");
    file.write(R"({"id":"msg2","msg":{"type":"task_complete","last_agent_message":"Listed everything."}})" "\n");
}

// Answers the first request with the recording, then waits to be ended, as the real agent does.
QString writeReplayer(const QTemporaryDir &dir, const QString &recording)
{
    const QString path = dir.filePath(QStringLiteral("replayer.sh"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("#!/bin/sh\n"
               "echo '{\"id\":\"\",\"msg\":{\"type\":\"session_configured\",\"model\":\"gpt-4o-mini\"}}'\n"
               "while IFS= read -r line; do\n"
               "  case \"$line\" in *user_input*) cat '" + recording.toUtf8() + "' ;; esac\n"
               "done\n"
               "sleep 30\n");
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

void wholeRunReplayedAtPipeSpeed(benchmark::State &state)
{
    Diagnostics::setEnabled(false);
    QTemporaryDir dir;
    const QString recording = dir.filePath(QStringLiteral("recording.jsonl"));
    writeRecording(recording);
    const QString replayer = writeReplayer(dir, recording);
    QDir(dir.path()).mkpath(QStringLiteral("home"));
    NoKeyring keyring;
    ApiKeyStore keys(keyring);
    SoundManager sounds(nullptr, dir.filePath(QStringLiteral("no-audio")));

    double cpuTotal = 0, systemTotal = 0, runTotal = 0, peakGrowthMb = 0;
    long faultsTotal = 0;
    bool complete = true;
    for (auto _ : state) {
        resetPeakRss();
        const qint64 rssBefore = peakRssKb();
        const MeasuredRun run = runThroughManager(keys, sounds, dir.filePath(QStringLiteral("home")), replayer, {});
        cpuTotal += run.mainCpuSeconds;
        systemTotal += run.mainUsage.systemSeconds;
        faultsTotal += run.mainUsage.minorFaults;
        runTotal += run.seconds;
        state.SetIterationTime(run.seconds);
        complete = complete && run.isComplete;
        peakGrowthMb = std::max(peakGrowthMb, (peakRssKb() - rssBefore) / 1024.0);
    }
    if (!complete)
        state.SkipWithError("the run did not end with all output and the answer shown");
    const double iterations = double(state.iterations());
    const double outputMb = double(outputBytes) / (1024.0 * 1024.0);
    state.counters["main_cpu_ms_per_mb"] = cpuTotal / iterations * 1000.0 / outputMb;
    state.counters["main_sys_ms_per_mb"] = systemTotal / iterations * 1000.0 / outputMb;
    state.counters["main_faults_per_mb"] = double(faultsTotal) / iterations / outputMb;
    state.counters["run_s"] = runTotal / iterations;
    state.counters["peak_rss_mb"] = peakGrowthMb;
    state.counters["output_mb"] = outputMb;
}

BENCHMARK(wholeRunReplayedAtPipeSpeed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // Without any key the manager starts no agent; the stand-in needs none, so any key will do.
    if (qEnvironmentVariableIsEmpty("OPENAI_API_KEY"))
        qputenv("OPENAI_API_KEY", "sk-bench-placeholder");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
