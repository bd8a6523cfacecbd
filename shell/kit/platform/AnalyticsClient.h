#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// The app's analytics client. It keeps events on this machine: each logged event is one JSON
// line appended to analytics.jsonl in the app's data folder and one line on the console.
// Contract: configure(), switch collection on, log an event by name with parameters. Events
// logged while collection is off are dropped; nothing throws and callers check no result.
// QML reaches the shared instance as the singleton `Analytics`.
class AnalyticsClient : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Analytics)
    QML_SINGLETON
    Q_PROPERTY(bool collectionEnabled READ isCollectionEnabled WRITE setAnalyticsCollectionEnabled NOTIFY collectionEnabledChanged)

public:
    static AnalyticsClient &shared();
    static AnalyticsClient *create(QQmlEngine *, QJSEngine *);

    // Uses the default event file in the app's data folder.
    void configure();
    // Uses the given event file (tests and tools).
    void configure(const QString &eventFilePath);
    QString eventFilePath() const { return m_path; }

    bool isCollectionEnabled() const { return m_enabled; }
    Q_INVOKABLE void setAnalyticsCollectionEnabled(bool enabled);

    Q_INVOKABLE void logEvent(const QString &name, const QVariantMap &parameters = {});

    // The one JSON line written for an event (without the newline), every API key the app has
    // used blanked (SecretBlanker::remember).
    static QByteArray eventLine(const QString &name, const QVariantMap &parameters, qint64 timeMs);
    // The name of the operating system the app really runs on ("Linux", "macOS", "Windows", ...).
    static QString platformName();

signals:
    void collectionEnabledChanged();
    void eventLogged(const QString &name, const QVariantMap &parameters);

private:
    explicit AnalyticsClient(QObject *parent = nullptr);

    QString m_path;
    bool m_enabled = false;
};
