/*
 * Checks an analytics client that writes one JSON object per line while collection is on, a table
 * of symbol glyphs, and the QML host that shows a store's toast. For the toasts, ToastOwner plays
 * the store: the test writes its property, the host reacts to toastChanged, and when the time is
 * up the owner's toast becomes null again, which the test polls for. The analytics client is a
 * single shared object, so its test configures it first and leaves collection off. The Kit types
 * must be registered before the first host is created.
 */
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "AnalyticsClient.h"
#include "SystemSymbols.h"
#include "Toast.h"

extern void qml_register_types_Tovik_Kit();

// A store with a toast property, as the engine's stores have.
class ToastOwner : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant toast READ toast WRITE setToast NOTIFY toastChanged)
public:
    QVariant toast() const { return m_toast; }
    void setToast(const QVariant &toast)
    {
        // Equality of two variants does not by itself settle whether both are null, so that is
        // compared too, and a change between null and non-null is still announced. Writing the
        // same value again emits nothing, which keeps a handler that writes back from looping.
        if (toast == m_toast && toast.isNull() == m_toast.isNull())
            return;
        m_toast = toast;
        // Emitted after the value is stored, so a handler that reads the property sees the new
        // toast.
        emit toastChanged();
    }
signals:
    void toastChanged();
private:
    QVariant m_toast;
};

// A ToastHost bound to the owner's "toast" property, inside a plain item that exposes it as "host".
static std::unique_ptr<QObject> createToastHost(QQmlEngine &engine, ToastOwner &owner)
{
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData("import Tovik.Kit\nimport QtQuick\n"
                      "Item { width: 300; height: 200; property alias host: host; property var owner\n"
                      "  ToastHost { id: host; target: owner; property: 'toast' } }",
                      QUrl());
    // The owner is passed as an initial property so that it is already set when the host's target
    // binding is first evaluated. Only a raw pointer is handed over, so the owner and the engine
    // must outlive the returned object; callers declare both before it, and locals are destroyed
    // in reverse order.
    std::unique_ptr<QObject> root(component.createWithInitialProperties(
        {{QStringLiteral("owner"), QVariant::fromValue<QObject *>(&owner)}}));
    if (!root)
        qWarning("%s", qPrintable(component.errorString()));
    return root;
}

class TestAnalyticsAndToasts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qml_register_types_Tovik_Kit(); }

    void eventsGoToTheFileOnlyWhileCollecting()
    {
        QTemporaryDir dir;
        // The nested directory does not exist yet, so the client has to create it before it can
        // write the file.
        const QString path = dir.filePath(QStringLiteral("nested/analytics.jsonl"));
        AnalyticsClient &client = AnalyticsClient::shared();
        client.configure(path);
        client.setAnalyticsCollectionEnabled(false);
        client.logEvent(QStringLiteral("dropped"));
        // An event logged while collection is off must not even create the file.
        QVERIFY(!QFile::exists(path));

        client.setAnalyticsCollectionEnabled(true);
        client.logEvent(QStringLiteral("app_launched"), {{QStringLiteral("platform"), QStringLiteral("Linux")},
                                                         {QStringLiteral("version"), QStringLiteral("1.0")}});
        client.logEvent(QStringLiteral("message_sent"), {{QStringLiteral("length"), 12}});
        client.setAnalyticsCollectionEnabled(false);

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        // Splitting "a\nb\n" at the newlines gives "a", "b" and an empty piece, hence 3 for two
        // events. It also shows that the dropped event was not kept and written later.
        QCOMPARE(lines.size(), 3); // two events and the trailing newline
        const QJsonObject first = QJsonDocument::fromJson(lines[0]).object();
        QCOMPARE(first.value(QStringLiteral("event")).toString(), QStringLiteral("app_launched"));
        QCOMPARE(first.value(QStringLiteral("parameters")).toObject().value(QStringLiteral("version")).toString(),
                 QStringLiteral("1.0"));
        QVERIFY(!first.value(QStringLiteral("time")).toString().isEmpty());
        // toInt gives 0 for a JSON string, so this passes only if the length was written as the
        // number 12.
        QCOMPARE(QJsonDocument::fromJson(lines[1]).object().value(QStringLiteral("parameters")).toObject()
                     .value(QStringLiteral("length")).toInt(), 12);
    }

    void platformIsTheRealSystem()
    {
#if defined(Q_OS_LINUX)
        QCOMPARE(AnalyticsClient::platformName(), QStringLiteral("Linux"));
#elif defined(Q_OS_MACOS)
        QCOMPARE(AnalyticsClient::platformName(), QStringLiteral("macOS"));
#endif
    }

    void everySymbolOfTheViewsIsInTheTable()
    {
        for (const char *name : {"timelapse", "plus.bubble", "command", "bubble.left", "trash", "questionmark.circle",
                                 "xmark", "exclamationmark.circle.fill", "exclamationmark.triangle.fill",
                                 "checkmark.circle.fill", "info.circle.fill", "network", "shield.checkered",
                                 "gear.badge.checkmark", "arrow.up.right.square"}) {
            // The name is passed as the failure message, so a failing run says which symbol has no
            // glyph.
            QVERIFY2(!SystemSymbols::glyph(QString::fromLatin1(name)).isEmpty(), name);
        }
        // Has to be installed before the lookup that warns. It also makes the test fail if the
        // warning never comes, so an unknown name must give both a message and an empty glyph.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no symbol named")));
        QVERIFY(SystemSymbols::glyph(QStringLiteral("no.such.symbol")).isEmpty());
    }

    void toastHostShowsAndDismissesOnTime()
    {
        ToastOwner owner;
        QQmlEngine engine;
        std::unique_ptr<QObject> root = createToastHost(engine, owner);
        QVERIFY(root);
        auto *host = root->property("host").value<QObject *>();
        QVERIFY(!host->property("showing").toBool());

        owner.setToast(QVariant::fromValue(Toast{Toast::Success, QStringLiteral("<b>Saved</b>"), 0.05}));
        // Read without waiting, so the host must react to toastChanged within the setToast call.
        QVERIFY(host->property("showing").toBool());
        QVERIFY(host->property("hasPendingDismissal").toBool());
        // Polls until the owner's own property is null: dismissing has to clear the store's toast,
        // not merely hide the notice.
        QTRY_VERIFY_WITH_TIMEOUT(owner.toast().isNull(), 1000);
        QVERIFY(!host->property("showing").toBool());
        QVERIFY(!host->property("hasPendingDismissal").toBool());

        // A toast without a positive duration stays.
        owner.setToast(QVariant::fromValue(Toast{Toast::Info, QStringLiteral("Stays"), 0}));
        // Gives a wrongly scheduled dismissal time to run before the toast is checked.
        QTest::qWait(100);
        QVERIFY(!owner.toast().isNull());
        QVERIFY(!host->property("hasPendingDismissal").toBool());
    }

    void toastPresentBeforeTheHostIsDrawnButNotDismissed()
    {
        ToastOwner owner;
        // Set before the host exists, so the host never receives a change signal for this toast
        // and must read it when it is created.
        owner.setToast(QVariant::fromValue(Toast{Toast::Warning, QStringLiteral("Already here"), 0.05}));
        QQmlEngine engine;
        std::unique_ptr<QObject> root = createToastHost(engine, owner);
        QVERIFY(root);
        auto *host = root->property("host").value<QObject *>();
        QVERIFY(host->property("showing").toBool());
        // The notice is drawn with the owner's toast.
        const QVariant shown = host->property("shownToast");
        QVERIFY(shown.isValid() && !shown.isNull());
        QCOMPARE(shown.value<Toast>().message, QStringLiteral("Already here"));
        // It was there before the host came, so no dismissal is scheduled for it.
        QVERIFY(!host->property("hasPendingDismissal").toBool());
        // The duration is positive, so only the missing schedule keeps this toast in place during
        // the wait.
        QTest::qWait(120);
        QVERIFY(!owner.toast().isNull());
    }
};

QTEST_MAIN(TestAnalyticsAndToasts)
#include "tst_analytics_and_toasts.moc"
