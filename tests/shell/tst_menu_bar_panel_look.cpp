/*
 * Shows the compact menu view in a 240 by 360 window and checks how two of its buttons react to
 * the pointer and to the panel being hidden. The view is built anew before a test and dropped
 * after it, so hover state does not carry over. The effects take time to settle, so their end
 * values are waited for.
 */
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include "QmlView.h"
#include "ShellTestSetup.h"

// The menu-bar panel's buttons: the quick actions' hover spring and the open button's frosted
// material, which exists only while the panel shows.
class TestMenuBarPanelLook : public QObject
{
    Q_OBJECT

    std::unique_ptr<QQuickView> m_view;

    QQuickItem *root() { return m_view->rootObject(); }

    // Searches depth first and returns the earliest match in child order, or null. The prefix
    // comparison allows for the suffix QML adds to class names.
    static QQuickItem *firstCapsule(QQuickItem *item)
    {
        if (QString::fromLatin1(item->metaObject()->className()).startsWith("CompactCapsuleButton"))
            return item;
        for (QQuickItem *child : item->childItems()) {
            if (QQuickItem *found = firstCapsule(child))
                return found;
        }
        return nullptr;
    }

    // A missing material, a missing loader and a loader with nothing loaded all give null, so one
    // call can be polled for the blur coming or going.
    QQuickItem *openButtonBlur()
    {
        auto *material = root()->findChild<QQuickItem *>(QStringLiteral("openButtonMaterial"));
        auto *loader = material ? material->findChild<QQuickItem *>(QStringLiteral("materialBlur")) : nullptr;
        return loader ? loader->property("item").value<QQuickItem *>() : nullptr;
    }

private slots:
    void initTestCase() { prepareShellTest(); }

    void init()
    {
        m_view = QmlView::show("import Tovik.Shell\nimport QtQuick\nItem { CompactMenuView { objectName: 'panel' } }",
                               {240, 360});
        QVERIFY(m_view);
    }

    void cleanup() { m_view.reset(); }

    void quickActionFillsAndGrowsOnItsSpring()
    {
        QQuickItem *capsule = firstCapsule(root());
        QVERIFY(capsule);
        auto *label = capsule->property("contentItem").value<QQuickItem *>();
        QVERIFY(label);
        QCOMPARE(label->scale(), 1.0);

        QTest::mouseMove(m_view.get(), capsule->mapToScene(QPointF(capsule->width() / 2, capsule->height() / 2)).toPoint());
        QTRY_VERIFY(capsule->property("isHovered").toBool());
        QTRY_COMPARE(capsule->property("hoverLevel").toReal(), 1.0);
        // At full hover level the label is 2 % larger, and at level 0 it must be back at exactly
        // 1.0.
        QCOMPARE(label->scale(), 1.02);

        QTest::mouseMove(m_view.get(), QPoint(2, 2));
        QTRY_COMPARE(capsule->property("hoverLevel").toReal(), 0.0);
        QCOMPARE(label->scale(), 1.0);
    }

    void openButtonMaterialOnlyWhileShown()
    {
        QTRY_VERIFY(openButtonBlur());
        auto *panel = root()->findChild<QQuickItem *>(QStringLiteral("panel"));
        QVERIFY(panel);
        panel->setVisible(false);
        QTRY_VERIFY(!openButtonBlur());
        // The button itself stays.
        QVERIFY(root()->findChild<QQuickItem *>(QStringLiteral("openButton")));
    }
};

QTEST_MAIN(TestMenuBarPanelLook)
#include "tst_menu_bar_panel_look.moc"
