/*
 * Loads the kit's controls from QML text into a real window, clicks them with synthesized mouse
 * events and reads the outcome back from properties. Each case pastes one control into the window
 * built by show(), waits until it is exposed, then finds items and clicks their centres. Handlers
 * written in the pasted QML count the signals in properties on the control itself, so no C++
 * connection is needed.
 */
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>
#include <memory>

// The registration function Qt's QML tooling generates for the module Tovik.Kit, named after the
// URI with its dot turned into an underscore.
extern void qml_register_types_Tovik_Kit();

// The kit's controls tell what the user did with signals: a click on the compact header's logo
// emits logoTap, a click on the copy button emits copyRequested once its confirmation shows.
class KitSignalsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void logoClickTapsOnlyWhenTheLogoIsAButton_data();
    void logoClickTapsOnlyWhenTheLogoIsAButton();
    void copyClickConfirmsThenAsksForTheCopy();

private:
    std::unique_ptr<QQuickWindow> show(const QByteArray &item);
    static QQuickItem *find(QQuickItem *root, const std::function<bool(QQuickItem *)> &matches);
    static void clickCentreOf(QQuickItem *item);

    // Shared by all cases. The windows are locals of the test methods, so the engine outlives
    // them.
    QQmlEngine m_engine;
};

void KitSignalsTest::initTestCase()
{
    // Must come before the first show(), whose QML imports the module.
    qml_register_types_Tovik_Kit();
    m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
}

// Wraps the given QML object in a visible window that the caller owns. Returns null and logs the
// component's errors if the QML fails to compile or create.
std::unique_ptr<QQuickWindow> KitSignalsTest::show(const QByteArray &item)
{
    QQmlComponent component(&m_engine);
    component.setData("import Tovik.Kit\nimport QtQuick\n"
                      "Window { width: 600; height: 500; visible: true\n"
                      "  property alias shown: holder.children\n"
                      "  Item { id: holder; anchors.fill: parent\n" + item + "\n } }",
                      QUrl());
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
    if (!window)
        qWarning() << component.errorString();
    return window;
}

// Depth-first search that tests the root first and returns the first match, or null. It follows
// visual children, which can differ from QObject children.
QQuickItem *KitSignalsTest::find(QQuickItem *root, const std::function<bool(QQuickItem *)> &matches)
{
    if (matches(root))
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = find(child, matches))
            return found;
    }
    return nullptr;
}

void KitSignalsTest::clickCentreOf(QQuickItem *item)
{
    // mouseClick expects window coordinates, so the item must already be in a window and laid out.
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(item->window(), Qt::LeftButton, {}, centre.toPoint());
}

void KitSignalsTest::logoClickTapsOnlyWhenTheLogoIsAButton_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<bool>("isButton");
    QTest::addColumn<int>("taps");
    // Only the compact size together with hasLogoTap makes a button; either one alone must leave
    // the click without effect.
    QTest::newRow("compact with a tap") << QByteArray("size: AppHeaderSize.Compact; hasLogoTap: true; onLogoTap: taps++") << true << 1;
    QTest::newRow("compact without a tap") << QByteArray("size: AppHeaderSize.Compact; onLogoTap: taps++") << false << 0;
    QTest::newRow("welcome with a tap") << QByteArray("size: AppHeaderSize.Welcome; hasLogoTap: true; onLogoTap: taps++") << false << 0;
}

void KitSignalsTest::logoClickTapsOnlyWhenTheLogoIsAButton()
{
    QFETCH(QByteArray, header);
    QFETCH(bool, isButton);
    QFETCH(int, taps);
    auto window = show("AppHeaderView { objectName: 'header'; x: 20; y: 20; property int taps: 0; " + header + " }");
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    auto *headerItem = window->findChild<QQuickItem *>(QStringLiteral("header"));
    QVERIFY(headerItem);

    // QML type class names carry a generated suffix, hence the prefix match. isVisible() is also
    // false under a hidden ancestor, so a button that exists but isn't shown doesn't count.
    QQuickItem *button = find(headerItem, [](QQuickItem *item) {
        return item->isVisible() && QByteArray(item->metaObject()->className()).startsWith("SqueezeButtonStyle");
    });
    QCOMPARE(button != nullptr, isButton);
    // The logo's place, button or picture.
    QQuickItem *logo = find(headerItem, [](QQuickItem *item) {
        return QByteArray(item->metaObject()->className()).startsWith("RoundedImage");
    });
    QVERIFY(logo && logo->parentItem());
    // Clicks the image's parent in every row, so the rows without a button prove that the same
    // click emits nothing.
    clickCentreOf(logo->parentItem());
    QCOMPARE(headerItem->property("taps").toInt(), taps);
}

void KitSignalsTest::copyClickConfirmsThenAsksForTheCopy()
{
    // The handler stores isCopied at the moment of the signal; reading it after the click couldn't
    // show which came first.
    auto window = show("CopyButton { objectName: 'copy'; x: 20; y: 20; property int copies: 0;"
                       " property bool confirmedFirst: false;"
                       " onCopyRequested: { confirmedFirst = isCopied; copies++ } }");
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    auto *button = window->findChild<QQuickItem *>(QStringLiteral("copy"));
    QVERIFY(button);
    QVERIFY(!button->property("isCopied").toBool());

    clickCentreOf(button);
    QCOMPARE(button->property("copies").toInt(), 1);
    QVERIFY(button->property("confirmedFirst").toBool());
    QCOMPARE(button->property("labelText").toString(), QStringLiteral("Copied!"));
}

QTEST_MAIN(KitSignalsTest)
#include "tst_kit_signals.moc"
