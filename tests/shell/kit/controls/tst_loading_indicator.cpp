#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

extern void qml_register_types_Tovik_Kit();

// The activity indicator turns while it is shown; once hidden (as the launch screen is after the
// launch) it must stop, or the window keeps drawing frames for nothing and the idle app burns CPU.
class LoadingIndicatorTest : public QObject {
    Q_OBJECT

private slots:
    void turnsWhileShownAndStopsWhenHidden();

private:
    // Whether the indicator's endless turn is paused (every running animation in it).
    static bool turnPaused(QQuickItem *indicator)
    {
        bool anyRunning = false;
        for (QObject *child : indicator->findChildren<QObject *>()) {
            if (!child->inherits("QQuickAbstractAnimation") || !child->property("running").toBool())
                continue;
            anyRunning = true;
            if (!child->property("paused").toBool())
                return false;
        }
        return anyRunning;
    }

    static QList<qreal> rotations(QQuickItem *indicator)
    {
        QList<qreal> values;
        for (QQuickItem *child : indicator->childItems())
            values.append(child->rotation());
        return values;
    }
};

void LoadingIndicatorTest::turnsWhileShownAndStopsWhenHidden()
{
    qml_register_types_Tovik_Kit();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData("import Tovik.Kit\nimport QtQuick\n"
                      "Window { width: 100; height: 100; visible: true\n"
                      "  Item { objectName: 'holder'; anchors.fill: parent\n"
                      "    LoadingIndocator { objectName: 'indicator'; anchors.fill: parent } } }",
                      QUrl());
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto *holder = root->findChild<QQuickItem *>(QStringLiteral("holder"));
    auto *indicator = root->findChild<QQuickItem *>(QStringLiteral("indicator"));
    QVERIFY(holder && indicator);

    const QList<qreal> start = rotations(indicator);
    QTRY_VERIFY_WITH_TIMEOUT(rotations(indicator) != start, 30'000);

    holder->setVisible(false);
    // Stopped means its animation is paused: nothing drives the turn (or the window's frames).
    QTRY_VERIFY(turnPaused(indicator));
    const QList<qreal> hidden = rotations(indicator);
    QCoreApplication::processEvents();
    QCOMPARE(rotations(indicator), hidden);

    holder->setVisible(true);
    QTRY_VERIFY_WITH_TIMEOUT(rotations(indicator) != hidden, 30'000);
}

QTEST_MAIN(LoadingIndicatorTest)
#include "tst_loading_indicator.moc"
