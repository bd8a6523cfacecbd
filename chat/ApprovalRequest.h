#pragma once

#include <QString>

#include <functional>
#include <optional>

// One request for the user's decision: a title, an explanation, optionally the command in
// question, and what to do once the user approved or denied.
struct ApprovalRequest {
    QString title;
    QString message;
    std::optional<QString> command;
    std::function<void()> onApprove;
    std::function<void()> onDeny;
};
