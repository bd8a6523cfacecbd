#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include "QmlView.h"
#include "StrokeRing.h"

extern void qml_register_types_Tovik_Kit();

// The frosted material, the two-shadow stack and the gradient stroke: what exists when, and the
// stroke's outline.
class TestGlassLook : public QObject
{
    Q_OBJECT

    static std::unique_ptr<QQuickView> show(const QByteArray &qml) { return QmlView::show(qml, {300, 200}); }

    static QQuickItem *loaded(QQuickView *view, const char *name)
    {
        auto *loader = view->rootObject()->findChild<QQuickItem *>(name);
        return loader ? loader->property("item").value<QQuickItem *>() : nullptr;
    }

private slots:
    void initTestCase() { qml_register_types_Tovik_Kit(); }

    // The blur exists only while the material is shown and has something behind it.
    void materialBlursOnlyWhileShown()
    {
        auto view = show("import Tovik.Kit\nimport QtQuick\n"
                         "Item { Rectangle { id: chat; objectName: 'chat'; anchors.fill: parent; color: 'teal' }\n"
                         " FrostedMaterial { objectName: 'material'; x: 40; y: 30; width: 100; height: 60; radius: 12; behind: chat } }");
        QVERIFY(view);
        auto *material = view->rootObject()->findChild<QQuickItem *>("material");
        QVERIFY(material);
        QTRY_VERIFY(loaded(view.get(), "materialBlur"));
        QCOMPARE(material->property("region").toRectF(), QRectF(40, 30, 100, 60));

        material->setVisible(false);
        QTRY_VERIFY(!loaded(view.get(), "materialBlur"));
        material->setVisible(true);
        QTRY_VERIFY(loaded(view.get(), "materialBlur"));

        // Moved (as a shared move moves it), the blur follows.
        material->setPosition({80, 50});
        QTRY_COMPARE(material->property("region").toRectF(), QRectF(80, 50, 100, 60));

        material->setProperty("behind", QVariant::fromValue<QQuickItem *>(nullptr));
        QTRY_VERIFY(!loaded(view.get(), "materialBlur"));
    }

    // Each shadow exists only while the stack is shown and its colour is not clear.
    void shadowsOnlyWhileShown()
    {
        auto view = show("import Tovik.Kit\nimport QtQuick\n"
                         "Item { ShadowStack { objectName: 'stack'; x: 40; y: 30; width: 100; height: 60; radius: 24\n"
                         "  firstColor: Qt.rgba(0, 0, 0, 0.2); firstBlur: 20; firstOffsetY: 8 } }");
        QVERIFY(view);
        auto *stack = view->rootObject()->findChild<QQuickItem *>("stack");
        QVERIFY(stack);
        QTRY_VERIFY(loaded(view.get(), "firstShadow"));
        QVERIFY(!loaded(view.get(), "secondShadow"));
        QCOMPARE(loaded(view.get(), "firstShadow")->y(), 8.0);

        stack->setProperty("secondColor", QColor(255, 153, 25, 25));
        QTRY_VERIFY(loaded(view.get(), "secondShadow"));
        stack->setVisible(false);
        QTRY_VERIFY(!loaded(view.get(), "firstShadow"));
        QVERIFY(!loaded(view.get(), "secondShadow"));
    }

    // The stroke's ring: an outer and an inner rounded rectangle one line apart; a capsule's
    // radius is clamped to half its height; a zero line width gives the filled shape.
    void strokeRing()
    {
        QVERIFY(StrokeRing::path(0, 10, 2, 1).isEmpty());
        const QString ring = StrokeRing::path(101, 31, 15, 1);
        QCOMPARE(ring.count(QLatin1Char('M')), 2);
        QVERIFY(ring.startsWith(QStringLiteral("M 15.500 0.000")));
        QVERIFY(ring.contains(QStringLiteral("M 15.500 1.000")));
        QCOMPARE(StrokeRing::path(100, 30, 0, 0), StrokeRing::roundedRect(0, 0, 100, 30, 0));
        QVERIFY(StrokeRing::roundedRect(0, 0, 100, 30, 99).startsWith(QStringLiteral("M 15.000 0.000")));
    }
};

QTEST_MAIN(TestGlassLook)
#include "tst_glass_look.moc"
