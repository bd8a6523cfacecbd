/*
 * Turns named events into compact JSON lines and sends each to the console and, once a path is
 * configured, to a file. Collection starts switched off, and logEvent drops events until it is
 * enabled. C++ and QML work on one shared instance, so the path and the switch set on one side
 * apply to the other.
 */
#include "AnalyticsClient.h"

#include "SecretBlanker.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJSEngine>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QSysInfo>

#include <cstdio>

AnalyticsClient::AnalyticsClient(QObject *parent) : QObject(parent) {}

AnalyticsClient &AnalyticsClient::shared()
{
    // Created on first use and never deleted, so it stays valid for callers that run during static
    // destruction.
    static AnalyticsClient *client = new AnalyticsClient;
    return *client;
}

AnalyticsClient *AnalyticsClient::create(QQmlEngine *, QJSEngine *)
{
    // The QML engine would otherwise take ownership of the returned singleton and delete the
    // instance that C++ still uses.
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

void AnalyticsClient::configure()
{
    // This folder depends on the application and organization names, so both must be set before
    // this call.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    configure(QDir(folder).filePath(QStringLiteral("analytics.jsonl")));
}

void AnalyticsClient::configure(const QString &eventFilePath)
{
    m_path = eventFilePath;
}

void AnalyticsClient::setAnalyticsCollectionEnabled(bool enabled)
{
    // Setting the current state again emits nothing, which keeps property bindings from
    // re-evaluating.
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    emit collectionEnabledChanged();
}

QByteArray AnalyticsClient::eventLine(const QString &name, const QVariantMap &parameters, qint64 timeMs)
{
    QJsonObject event;
    event.insert(QStringLiteral("event"), name);
    event.insert(QStringLiteral("parameters"), QJsonObject::fromVariantMap(parameters));
    event.insert(QStringLiteral("time"),
                 QDateTime::fromMSecsSinceEpoch(timeMs, Qt::UTC).toString(Qt::ISODateWithMs));
    // Parameters may quote an error text of the agent or the chat service, which may hold the
    // API key: it is blanked in the line as written (a JSON escape of it included).
    const QByteArray line = QJsonDocument(event).toJson(QJsonDocument::Compact);
    return SecretBlanker::blankedWithRemembered(QString::fromUtf8(line)).toUtf8();
}

void AnalyticsClient::logEvent(const QString &name, const QVariantMap &parameters)
{
    if (!m_enabled)
        return;
    const QByteArray line = eventLine(name, parameters, QDateTime::currentMSecsSinceEpoch());
    std::fprintf(stdout, "📊 Analytics: %s\n", line.constData());
    std::fflush(stdout);
    // Without a configured path the event still goes to the console and the signal. The file is
    // opened anew for each event, and closes when it leaves scope.
    if (!m_path.isEmpty()) {
        // Opening a file for append creates the file but not its folder.
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        QFile file(m_path);
        if (file.open(QIODevice::Append | QIODevice::WriteOnly)) {
            file.write(line + '\n');
        } else {
            std::fprintf(stdout, "📊 Analytics: cannot write %s: %s\n", qPrintable(m_path),
                         qPrintable(file.errorString()));
        }
    }
    // Emitted even when the file could not be written.
    emit eventLogged(name, parameters);
}

QString AnalyticsClient::platformName()
{
    const QString product = QSysInfo::productType();
    if (product == QLatin1String("macos") || product == QLatin1String("osx"))
        return QStringLiteral("macOS");
    if (product == QLatin1String("windows"))
        return QStringLiteral("Windows");
    // On Linux productType gives the distribution, such as "ubuntu", so the kernel type decides
    // here.
    const QString kernel = QSysInfo::kernelType();
    if (kernel == QLatin1String("linux"))
        return QStringLiteral("Linux");
    if (kernel.isEmpty())
        return QSysInfo::prettyProductName();
    // Other kernels only get a capital first letter: "freebsd" becomes "Freebsd".
    return kernel.left(1).toUpper() + kernel.mid(1);
}
