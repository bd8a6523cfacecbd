/*
 * Checks the colour lookup, the light/dark switch, the spring maths and one press animation. The
 * static lookup is tested first as a plain function of name and scheme; the Theme object and the
 * QML singleton are then held against that same lookup. TOVIK_COLOR_SCHEME is process-wide state,
 * so it is cleared before the first test and again at the end of the test that sets it. The QML
 * tests depend on the Tovik.Kit types having been registered once beforehand.
 */
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include "Theme.h"
#include "SpringCurve.h"

extern void qml_register_types_Tovik_Kit();

class TestPalette : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A value inherited from the shell would force a scheme before the tests have chosen one.
        qunsetenv("TOVIK_COLOR_SCHEME");
        qml_register_types_Tovik_Kit();
    }

    void readsAreStableAndSchemesDiffer()
    {
        using N = Theme::Named;
        for (N name : {N::Background, N::Primary, N::BlackText, N::WhiteText, N::Thumb}) {
            QCOMPARE(Theme::namedColor(name, false), Theme::namedColor(name, false));
            QVERIFY(Theme::namedColor(name, false).isValid());
            QVERIFY(Theme::namedColor(name, true).isValid());
            // A colour shared by both schemes would vanish into one of the two backgrounds.
            QVERIFY2(Theme::namedColor(name, false) != Theme::namedColor(name, true),
                     qPrintable(QString::number(int(name))));
        }
        // The schemes are each other's inverse: a light background under dark text, and back.
        const auto lightness = [](N name, bool dark) { return Theme::namedColor(name, dark).lightness(); };
        QVERIFY(lightness(N::Background, false) > lightness(N::Background, true));
        QVERIFY(lightness(N::BlackText, false) < lightness(N::BlackText, true));
        // Text drawn on "Primary" must stay readable in both schemes.
        for (bool dark : {false, true}) {
            // Lightness runs from 0 to 255, so a gap above 150 needs the two at nearly opposite
            // ends: 30 against 230 passes, 60 against 200 does not.
            const int ink = Theme::namedColor(N::Primary, dark).lightness();
            const int onInk = Theme::namedColor(N::WhiteText, dark).lightness();
            QVERIFY2(std::abs(ink - onInk) > 150, dark ? "dark" : "light");
        }
    }

    void forcingTheSchemeNotifies()
    {
        Theme theme;
        QSignalSpy changed(&theme, &Theme::changed);
        // The starting scheme depends on the machine, so the test works with its opposite instead
        // of a fixed one.
        const bool initial = theme.dark();
        theme.setDark(!initial);
        QCOMPARE(theme.dark(), !initial);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(theme.background(), Theme::namedColor(Theme::Named::Background, !initial));
        // Setting the value already in force must stay silent, so the count remains 1.
        theme.setDark(!initial);
        QCOMPARE(changed.count(), 1);
        theme.resetDark();
        QCOMPARE(theme.dark(), initial);
        QCOMPARE(changed.count(), 2);
    }

    void environmentForcesTheScheme()
    {
        // The variable changes twice within one process, so an answer remembered from the first
        // call would fail here.
        qputenv("TOVIK_COLOR_SCHEME", "dark");
        QVERIFY(Theme::applicationIsDark());
        qputenv("TOVIK_COLOR_SCHEME", "light");
        QVERIFY(!Theme::applicationIsDark());
        qunsetenv("TOVIK_COLOR_SCHEME");
    }

    void qmlReadsThePaletteSingleton()
    {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData("import Tovik.Kit\nimport QtQuick\n"
                          "Item { property color ink: Theme.primary; property bool dark: Theme.dark }",
                          QUrl());
        std::unique_ptr<QObject> item(component.create());
        QVERIFY2(item, qPrintable(component.errorString()));
        // The expected colour follows the scheme the item itself reports, so the test holds on
        // light and dark desktops.
        QCOMPARE(item->property("ink").value<QColor>(),
                 Theme::namedColor(Theme::Named::Primary, item->property("dark").toBool()));
    }

    void springMapsToStepwiseCoefficients()
    {
        // 2π / 0.3 s squared, times the 16 ms step.
        QVERIFY(qAbs(SpringCurve::stiffness(0.3) - 7.018) < 0.01);
        // 2 × 0.6 × (2π / 0.3) × 0.016 gives 0.402.
        QVERIFY(qAbs(SpringCurve::damping(0.3, 0.6) - 0.402) < 0.01);
        // An underdamped spring overshoots, a critically damped one does not.
        double peak = 0;
        // In theory the peak for damping 0.6 is 1 + exp(-π × 0.6 / 0.8), about 1.095, reached near
        // 0.19 s.
        for (double t = 0; t < 1; t += 0.005)
            peak = std::max(peak, SpringCurve::position(0.3, 0.6, t));
        QVERIFY(peak > 1.05);
        for (double t = 0; t < 2; t += 0.005)
            QVERIFY(SpringCurve::position(0.5, 1.0, t) <= 1.0 + 1e-9);
        QVERIFY(SpringCurve::settleTime(0.3, 0.6) < 0.6);
    }

    void squeezeButtonShrinksWhilePressed()
    {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData("import Tovik.Kit\nimport QtQuick\n"
                          "SqueezeButtonStyle { contentItem: Rectangle { implicitWidth: 80; implicitHeight: 30 } }",
                          QUrl());
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        auto *button = qobject_cast<QQuickItem *>(object.get());
        QCOMPARE(button->width(), 80.0);
        QCOMPARE(button->scale(), 1.0);
        // Set directly, without a mouse event. The scale is animated, so it is polled.
        button->setProperty("down", true);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(button->scale() - 0.95) < 0.002, 30'000);
        QCOMPARE(button->width(), 80.0); // layout size unchanged
        // An invalid variant resets a resettable property rather than writing false to it.
        button->setProperty("down", QVariant());
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(button->scale() - 1.0) < 0.002, 30'000);
    }
};

QTEST_MAIN(TestPalette)
#include "tst_theme.moc"
