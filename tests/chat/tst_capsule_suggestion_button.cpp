/*
 * Puts a capsule over a backdrop in a window and follows it as it appears, is hovered, is left and
 * is hidden. The steps share one view and build on each other, so their order matters. Animated
 * values are waited for with QTRY macros, and the effect items are found through the loaders that
 * create and drop them.
 */
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include "QmlView.h"

extern void qml_register_types_Tovik_Kit();
extern void qml_register_types_Tovik_Chat();

// A suggestion capsule: its fade-in, its hover look and the effects of its glass.
class TestCapsuleSuggestionButton : public QObject
{
    Q_OBJECT

    static QQuickItem *loaded(QQuickItem *root, const char *holder, const char *name)
    {
        // Gives null when the holder, the loader or the loaded item is missing, so one lookup
        // proves both presence and absence. Callers look the item up again each time, because it
        // goes away when its loader unloads.
        auto *owner = root->findChild<QQuickItem *>(holder);
        auto *loader = owner ? owner->findChild<QQuickItem *>(name) : nullptr;
        return loader ? loader->property("item").value<QQuickItem *>() : nullptr;
    }

private slots:
    void initTestCase()
    {
        // The types must be registered before the QML that imports Tovik.Chat is loaded.
        qml_register_types_Tovik_Kit();
        qml_register_types_Tovik_Chat();
    }

    void fadesInThenGrowsAndBrightensUnderThePointer()
    {
        auto view = QmlView::show("import Tovik.Chat\nimport QtQuick\n"
                                  "Item { Rectangle { id: backdrop; anchors.fill: parent; color: 'navy' }\n"
                                  " CapsuleSuggestionButton { objectName: 'capsule'; x: 60; y: 60; title: 'Scan Malware';"
                                  " symbol: 'shield.checkered'; animationDelay: 0.1; behind: backdrop } }",
                                  {400, 200});
        QVERIFY(view);
        auto *capsule = view->rootObject()->findChild<QQuickItem *>("capsule");
        QVERIFY(capsule);
        QTRY_VERIFY(capsule->property("isVisible").toBool());
        QTRY_COMPARE(capsule->opacity(), 1.0);

        // The glass: the material's blur and both shadows exist while the capsule shows.
        QTRY_VERIFY(loaded(capsule, "capsuleMaterial", "materialBlur"));
        // The wait for the blur has already let the effects load, so the shadows are checked at
        // once.
        QVERIFY(loaded(capsule, "capsuleShadows", "firstShadow"));
        QVERIFY(loaded(capsule, "capsuleShadows", "secondShadow"));
        QCOMPARE(loaded(capsule, "capsuleShadows", "firstShadow")->y(), 2.0);

        // mouseMove takes window coordinates, so the centre is mapped from the capsule to the
        // scene.
        const QPoint centre = capsule->mapToScene(QPointF(capsule->width() / 2, capsule->height() / 2)).toPoint();
        QTest::mouseMove(view.get(), centre);
        QTRY_COMPARE(capsule->property("buttonScale").toReal(), 1.05);
        QTRY_COMPARE(capsule->property("hoverLevel").toReal(), 1.0);
        // The first shadow drops from 2 to 4 while the capsule is hovered, along with the growth
        // to 1.05.
        QTRY_COMPARE(loaded(capsule, "capsuleShadows", "firstShadow")->y(), 4.0);

        // The point (5, 5) lies outside the capsule, which starts at (60, 60).
        QTest::mouseMove(view.get(), QPoint(5, 5));
        QTRY_COMPARE(capsule->property("buttonScale").toReal(), 1.0);
        QTRY_COMPARE(capsule->property("hoverLevel").toReal(), 0.0);

        // Hidden, its effects are gone; the capsule itself stays.
        capsule->setVisible(false);
        QTRY_VERIFY(!loaded(capsule, "capsuleMaterial", "materialBlur"));
        QVERIFY(!loaded(capsule, "capsuleShadows", "firstShadow"));
        QVERIFY(!loaded(capsule, "capsuleShadows", "secondShadow"));
    }
};

QTEST_MAIN(TestCapsuleSuggestionButton)
#include "tst_capsule_suggestion_button.moc"
