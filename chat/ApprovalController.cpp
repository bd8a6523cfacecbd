#include "ApprovalController.h"

#include "DelayScheduler.h"

ApprovalController::ApprovalController(DelayScheduler &scheduler, QObject *parent)
    : QObject(parent), m_scheduler(scheduler)
{
}

void ApprovalController::presentApproval(ApprovalRequest request)
{
    m_approvalRequest = std::move(request);
    m_showApprovalDialog = true;
    m_isApprovalDecided = false;
    emit approvalChanged();
}

void ApprovalController::setShowApprovalDialog(bool show)
{
    if (m_showApprovalDialog == show)
        return;
    m_showApprovalDialog = show;
    emit approvalChanged();
}

// The card starts its exit at once; the decision runs 0.3 s later. A second click during the
// exit decides nothing.
void ApprovalController::chooseApproval(bool approve)
{
    if (!isApprovalShown() || m_isApprovalDecided)
        return;
    m_isApprovalDecided = true;
    emit approvalChanged();
    const ApprovalRequest request = *m_approvalRequest;
    m_scheduler.schedule(std::chrono::milliseconds(approvalExitMs), this, [this, request, approve] {
        if (approve)
            approveRequest(request);
        else
            denyRequest(request);
    });
}

// The overlay goes and the request is cleared before its action runs, so an action that asks
// for a new decision keeps its new request.
void ApprovalController::approveRequest(const ApprovalRequest &request)
{
    m_showApprovalDialog = false;
    m_approvalRequest.reset();
    emit approvalChanged();
    if (request.onApprove)
        request.onApprove();
}

void ApprovalController::denyRequest(const ApprovalRequest &request)
{
    m_showApprovalDialog = false;
    m_approvalRequest.reset();
    emit approvalChanged();
    if (request.onDeny)
        request.onDeny();
}
