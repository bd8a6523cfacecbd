// The Full Disk Access gate's flow: the alert that holds a request back, the limited-mode run
// and the way to the system settings.
#include "TovikManager.h"

#include "AlertPresenter.h"
#include "Diagnostics.h"
#include "RecordClock.h"
#include "UrlOpener.h"

using Diagnostics::boolText;

// A presenter set in m_services wins over the shared one. The result can still be null, so both
// callers test it before they present anything.
AlertPresenter *TovikManager::alertPresenter() const
{
    return m_services.alerts ? m_services.alerts : AlertPresenter::shared();
}

bool TovikManager::requiresFullDiskAccess(const QString &request) const
{
    return FullDiskAccessGate::requiresFullDiskAccess(request);
}

bool TovikManager::probeFullDiskAccess() const
{
    return m_gate.probeFullDiskAccess();
}

void TovikManager::presentFullDiskAccessAlert(const QString &request)
{
    // The request waits in this member while the alert is up. The button callback reads the member
    // when it runs, not a copy taken here, so Continue Limited sends whatever text is held at that
    // moment.
    m_pendingMessage = request;
    defer([this] {
        AlertPresenter *alerts = alertPresenter();
        if (!alerts) {
            Diagnostics::print(QStringLiteral("⚠️ TovikManager: No alert presenter; the request needing Full Disk Access was not sent"));
            return;
        }
        AlertRequest alert;
        alert.messageText = QStringLiteral("Full Disk Access Required");
        alert.informativeText = FullDiskAccessGate::alertInformativeText();
        alert.style = AlertRequest::Style::Informational;
        alert.iconSymbol = QStringLiteral("shield.checkered");
        alert.iconDescription = QStringLiteral("Security Shield");
        alert.buttons = {QStringLiteral("Open Settings"), QStringLiteral("Continue Limited"), QStringLiteral("Cancel")};
        // The answer can arrive after this manager is destroyed; the QPointer is null by then and
        // the callback returns without touching it.
        QPointer<TovikManager> self(this);
        alerts->present(alert, [self](int button) {
            if (!self)
                return;
            // Indexes follow the order of alert.buttons, so reordering that list means changing
            // these tests too. Cancel, index 2, matches neither branch and nothing is sent.
            if (button == 0)
                self->openFullDiskAccessSettings();
            else if (button == 1)
                self->executeLimitedAccess(self->m_pendingMessage);
        });
    });
}

void TovikManager::executeLimitedAccess(const QString &request)
{
    // This check comes before the m_isProcessing one, so a request that cannot be taken yet is
    // held as a limited one, while a duplicate during processing is only logged and dropped. The
    // held text is the plain request, without the limited-mode note.
    if (!canTakeRequest()) {
        holdRequest(request, request, RunState::Opening::limited);
        return;
    }
    if (m_isProcessing) {
        Diagnostics::print(QStringLiteral("⚠️ TovikManager: Ignoring duplicate limited message while already executing "
                                          "(isCurrentlyExecuting: ")
                           + boolText(m_run.isOpen()) + QStringLiteral(", isProcessing: ") + boolText(m_isProcessing)
                           + QLatin1Char(')'));
        return;
    }
    // Only the text sent to the agent carries the note; the log line shows the start of the
    // request as it was given.
    const QString text = request + FullDiskAccessGate::limitedModeNote();
    Diagnostics::print(QStringLiteral("🚀 TovikManager: Starting limited access execution with message: '")
                       + Diagnostics::prefix(request, 50) + QStringLiteral("...'"));
    // The run gets its own id and a new parser before it opens and sends, so no parsing state is
    // carried over from an earlier run.
    m_currentRunId = RecordClock::newUuidString();
    m_streamParser = makeStreamParser();
    // tovikState, the pause flag and the task-complete flag keep their values.
    openRun(RunState::Opening::limited);
    sendWithAgent([this, text] { writeUserInput(text); });
}

void TovikManager::openFullDiskAccessSettings()
{
    const QUrl url(FullDiskAccessGate::settingsUrl());
    UrlOpener *opener = m_services.urlOpener ? m_services.urlOpener : UrlOpener::shared();
    if (opener)
        opener->openUrl(url);
    else
        Diagnostics::print(QStringLiteral("⚠️ TovikManager: No URL opener for ") + url.toString());
    // Scheduled outside the branches above, so the instructions follow a second later even when
    // there was no opener.
    m_scheduler.schedule(std::chrono::milliseconds(1000), this, [this] { showGrantPermissionInstructions(); });
}

void TovikManager::showGrantPermissionInstructions()
{
    AlertPresenter *alerts = alertPresenter();
    if (!alerts) {
        Diagnostics::print(QStringLiteral("⚠️ TovikManager: No alert presenter for the permission instructions"));
        return;
    }
    AlertRequest alert;
    alert.messageText = QStringLiteral("Grant Permission");
    alert.informativeText = FullDiskAccessGate::instructionsInformativeText();
    alert.style = AlertRequest::Style::Informational;
    alert.buttons = {QStringLiteral("OK")};
    alerts->present(alert, [](int) {});
}
