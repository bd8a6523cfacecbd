/*
 * Checks the analytics log, the symbol table and the toast notices. The analytics test sends
 * events through the shared client to a file in a temporary folder and reads the lines back as
 * JSON. The toast tests bind a QML ToastHost to the toast property of a small owner object: a
 * toast set on the owner makes the host show it, and a dismissal comes back as a null toast on
 * that same owner. The QML types must be registered before the first host is built, which
 * initTestCase sees to.
 */
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "AnalyticsClient.h"
#include "SystemSymbols.h"
#include "Toast.h"
#include "ToastStyleAppearance.h"
#include "Theme.h"
#include <QQuickItem>
#include <QQuickWindow>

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
        // Setting an equal toast again emits nothing, so a bound host hears only of changes. The
        // null states are compared as well, so that going between a toast and none counts as a
        // change even where the values compare equal.
        if (toast == m_toast && toast.isNull() == m_toast.isNull())
            return;
        m_toast = toast;
        emit toastChanged();
    }
signals:
    void toastChanged();
private:
    // Starts as an invalid variant, which is null and stands for no toast.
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
    // The owner goes in as an initial property, so it is there when the host's bindings are first
    // evaluated and a toast it already holds is seen. Only a pointer is passed: the owner must
    // outlive the returned root, so the tests declare the owner first, then the engine, then the
    // root.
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
        // The folder "nested" does not exist yet, so the client has to create it to write the
        // file.
        const QString path = dir.filePath(QStringLiteral("nested/analytics.jsonl"));
        AnalyticsClient &client = AnalyticsClient::shared();
        client.configure(path);
        client.setAnalyticsCollectionEnabled(false);
        // Collection is off, so this event must not even create the file. The line count below
        // also shows that it was not kept back and written later.
        client.logEvent(QStringLiteral("dropped"));
        QVERIFY(!QFile::exists(path));

        client.setAnalyticsCollectionEnabled(true);
        client.logEvent(QStringLiteral("app_launched"), {{QStringLiteral("platform"), QStringLiteral("Linux")},
                                                         {QStringLiteral("version"), QStringLiteral("1.0")}});
        client.logEvent(QStringLiteral("message_sent"), {{QStringLiteral("length"), 12}});
        // The client is shared by the whole process, so collection is switched off again before
        // the temporary folder goes away.
        client.setAnalyticsCollectionEnabled(false);

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        QCOMPARE(lines.size(), 3); // two events and the trailing newline
        const QJsonObject first = QJsonDocument::fromJson(lines[0]).object();
        QCOMPARE(first.value(QStringLiteral("event")).toString(), QStringLiteral("app_launched"));
        QCOMPARE(first.value(QStringLiteral("parameters")).toObject().value(QStringLiteral("version")).toString(),
                 QStringLiteral("1.0"));
        QVERIFY(!first.value(QStringLiteral("time")).toString().isEmpty());
        // The length has to stay a JSON number: toInt gives 0 for a string, so a quoted "12" would
        // fail here.
        QCOMPARE(QJsonDocument::fromJson(lines[1]).object().value(QStringLiteral("parameters")).toObject()
                     .value(QStringLiteral("length")).toInt(), 12);
    }

    void platformIsTheRealSystem()
    {
#if defined(Q_OS_LINUX)
        // On a system other than Linux or macOS this test compares nothing.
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
            QVERIFY2(!SystemSymbols::glyph(QString::fromLatin1(name)).isEmpty(), name);
        }
        // Must come before the lookup it covers. The test also fails if the warning never appears,
        // so this checks that an unknown name is reported as well as answered with an empty glyph.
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
        // Read with no turn of the event loop in between: the host has to react directly to the
        // owner's change signal.
        QVERIFY(host->property("showing").toBool());
        QVERIFY(host->property("hasPendingDismissal").toBool());
        // The wait ends as soon as the host has cleared the owner's toast. The long limit only
        // leaves room for a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(owner.toast().isNull(), 30'000);
        QVERIFY(!host->property("showing").toBool());
        QVERIFY(!host->property("hasPendingDismissal").toBool());

        // A toast without a positive duration stays.
        // (No dismissal pending: nothing is left that could take it away.)
        owner.setToast(QVariant::fromValue(Toast{Toast::Info, QStringLiteral("Stays"), 0}));
        // Lets queued work run, so that a dismissal already waiting in the queue would show in the
        // next check.
        QCoreApplication::processEvents();
        QVERIFY(!owner.toast().isNull());
        QVERIFY(!host->property("hasPendingDismissal").toBool());
    }

    void toastStylesHaveOneLookEach_data()
    {
        // The styles and colours travel through the table as plain ints; the test casts the colour
        // back to its enum.
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<int>("colour");
        QTest::newRow("error") << int(Toast::Error) << "exclamationmark.circle.fill" << int(Theme::System::Pink);
        QTest::newRow("warning") << int(Toast::Warning) << "exclamationmark.triangle.fill" << int(Theme::System::Yellow);
        QTest::newRow("success") << int(Toast::Success) << "checkmark.circle.fill" << int(Theme::System::Green);
        QTest::newRow("info") << int(Toast::Info) << "info.circle.fill" << int(Theme::System::Cyan);
    }

    void toastStylesHaveOneLookEach()
    {
        QFETCH(int, style);
        QFETCH(QString, symbol);
        QFETCH(int, colour);
        QCOMPARE(ToastStyleAppearance::symbol(style), symbol);
        // A style could name a symbol that the table lacks, so the name is looked up there too.
        QVERIFY(SystemSymbols::contains(symbol));
        for (bool dark : {false, true})
            QCOMPARE(ToastStyleAppearance::color(style, dark), Theme::systemColor(Theme::System(colour), dark));
    }

    void longToastWrapsInsideTheWindow()
    {
        ToastOwner owner;
        QQmlEngine engine;
        std::unique_ptr<QObject> root = createToastHost(engine, owner);
        QVERIFY(root);
        // This is the root item, not a window. It is widened from 300 to 600 to match the window
        // it is put into below.
        auto *window = qobject_cast<QQuickItem *>(root.get());
        window->setWidth(600);
        QQuickWindow shown600;  // rows lay out in a window
        shown600.resize(600, 500);
        // Sets only the visual parent: root still owns the item, and the item survives shown600,
        // which is destroyed first.
        window->setParentItem(shown600.contentItem());
        shown600.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shown600));
        // The sentence has 146 characters; twice that is 292, cut to 190, which is too long for
        // one line in this window.
        const QString error = QStringLiteral("Agent error: exceeded retry limit, last status: 500 Internal Server Error; "
                                             "the model provider did not answer in time, so the request was stopped. ")
                                  .repeated(2).left(190);
        // The duration of 0 keeps the toast in place while it is measured.
        owner.setToast(QVariant::fromValue(Toast{Toast::Error, error, 0}));
        QQuickItem *view = nullptr;
        for (QQuickItem *item : root->findChildren<QQuickItem *>()) {
            // The class name of a type written in QML can carry a generated suffix, so only its
            // beginning is compared.
            if (QByteArray(item->metaObject()->className()).startsWith("ToastView"))
                view = item;
        }
        QVERIFY(view);
        // Lines are laid out some time after the toast is set, so the height is waited for before
        // the edges are measured.
        QTRY_VERIFY(view->height() > 40);  // on more than one line
        const QRectF shown = view->mapRectToItem(window, QRectF(0, 0, view->width(), view->height()));
        // With a width of 600 the toast must lie between 16 and 584, which leaves a margin of 16
        // on either side.
        QVERIFY2(shown.left() >= 16 && shown.right() <= 600 - 16,
                 qPrintable(QStringLiteral("%1 to %2").arg(shown.left()).arg(shown.right())));
    }

    void toastPresentBeforeTheHostIsDrawnButNotDismissed()
    {
        ToastOwner owner;
        // Set before any host exists, so no change signal reaches the host: it can learn of this
        // toast only by reading the property when it is built.
        owner.setToast(QVariant::fromValue(Toast{Toast::Warning, QStringLiteral("Already here"), 0.05}));
        QQmlEngine engine;
        std::unique_ptr<QObject> root = createToastHost(engine, owner);
        QVERIFY(root);
        auto *host = root->property("host").value<QObject *>();
        QVERIFY(host->property("showing").toBool());
        // The notice is drawn with the owner's toast.
        const QVariant shown = host->property("shownToast");
        // Checked before the conversion, since value() on an invalid variant would quietly give a
        // default Toast.
        QVERIFY(shown.isValid() && !shown.isNull());
        QCOMPARE(shown.value<Toast>().message, QStringLiteral("Already here"));
        // It was there before the host came, so no dismissal is scheduled for it.
        QVERIFY(!host->property("hasPendingDismissal").toBool());
        QCoreApplication::processEvents();
        QVERIFY(!owner.toast().isNull());
    }
};

QTEST_MAIN(TestAnalyticsAndToasts)
#include "tst_analytics_and_toasts.moc"
