#pragma once

#include "ApprovalRequest.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

class DelayScheduler;

// The approval card's state and steps: the card is on screen while the flag is set and a request
// is held; the first click decides, and the request's action runs once the card has left.
class ApprovalController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Each chat screen has one")
    Q_PROPERTY(bool showApprovalDialog READ showApprovalDialog NOTIFY approvalChanged)
    Q_PROPERTY(bool isApprovalShown READ isApprovalShown NOTIFY approvalChanged)
    Q_PROPERTY(bool isApprovalDecided READ isApprovalDecided NOTIFY approvalChanged)
    Q_PROPERTY(QString approvalTitle READ approvalTitle NOTIFY approvalChanged)
    Q_PROPERTY(QString approvalMessage READ approvalMessage NOTIFY approvalChanged)
    Q_PROPERTY(bool approvalHasCommand READ approvalHasCommand NOTIFY approvalChanged)
    Q_PROPERTY(QString approvalCommand READ approvalCommand NOTIFY approvalChanged)

public:
    static constexpr int approvalExitMs = 300;

    explicit ApprovalController(DelayScheduler &scheduler, QObject *parent = nullptr);

    bool showApprovalDialog() const { return m_showApprovalDialog; }
    bool isApprovalShown() const { return m_showApprovalDialog && m_approvalRequest.has_value(); }
    bool isApprovalDecided() const { return m_isApprovalDecided; }
    QString approvalTitle() const { return m_approvalRequest ? m_approvalRequest->title : QString(); }
    QString approvalMessage() const { return m_approvalRequest ? m_approvalRequest->message : QString(); }
    bool approvalHasCommand() const { return m_approvalRequest && m_approvalRequest->command.has_value(); }
    QString approvalCommand() const { return approvalHasCommand() ? *m_approvalRequest->command : QString(); }
    const std::optional<ApprovalRequest> &approvalRequest() const { return m_approvalRequest; }
    // A caller that wants the user's decision sets both values through this.
    void presentApproval(ApprovalRequest request);
    void setShowApprovalDialog(bool show);

    // The card's buttons: the first click decides; the handler runs 0.3 s later.
    Q_INVOKABLE void chooseApproval(bool approve);
    void approveRequest(const ApprovalRequest &request);
    void denyRequest(const ApprovalRequest &request);

signals:
    void approvalChanged();

private:
    DelayScheduler &m_scheduler;
    bool m_showApprovalDialog = false;
    std::optional<ApprovalRequest> m_approvalRequest;
    bool m_isApprovalDecided = false;
};
