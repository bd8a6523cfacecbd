#pragma once

#include <QString>
#include <QUrl>

// Where chat-completions requests go, from the host setting ("Zelbit.apiHost" or the default).
// Accepted: `host` or `host:port`, with or without a leading "https://". Requests always use
// https, except for a loopback host (127.0.0.1, ::1, localhost), which may also be given with a
// leading "http://" (local model servers). Anything else (another scheme, a path, user info,
// a query, spaces) is refused with a message that says why; the bearer key is never sent there.
struct ApiEndpoint {
    QUrl baseUrl;   // scheme, host and port only, e.g. https://api.openai.com
    QString error;  // why the setting was refused; empty when it was accepted

    bool isValid() const { return error.isEmpty(); }
};

class ApiHostRules {
public:
    static ApiEndpoint endpoint(const QString &hostSetting);
    static bool isLoopbackHost(const QString &host);
};
