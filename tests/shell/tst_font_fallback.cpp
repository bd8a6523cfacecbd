// Every script draws: text in emoji (skin tones, joined families, flags), Chinese, Japanese,
// Korean and with combining marks finds a font with its glyphs, in each family the app sets
// (message text in the default font, commands, output and code in "monospace", the bundle's
// fonts). A missing glyph is glyph 0, drawn as a box. The fonts come from the install script.
#include "ShellTestSetup.h"
#include "ZelbitApp.h"

#include <QGlyphRun>
#include <QGuiApplication>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>

class FontFallbackTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void everyCharacterHasAGlyph_data();
    void everyCharacterHasAGlyph();
};

void FontFallbackTest::initTestCase()
{
    prepareShellTest();
    ZelbitApp::loadBundleFonts();
}

void FontFallbackTest::everyCharacterHasAGlyph_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("text");
    const QStringList families{QGuiApplication::font().family(), QStringLiteral("monospace"), QStringLiteral("Manrope"),
                               QStringLiteral("JECK")};
    const QList<std::pair<const char *, QString>> texts{
        {"emoji with skin tones", QStringLiteral("👍🏽👋🏿🧑🏻‍💻 👨‍👩‍👧 🇫🇷 🏖️ 🎉")},
        {"Chinese", QStringLiteral("家族旅行 写真 简体中文 繁體中文")},
        {"Japanese", QStringLiteral("東京タワー ひらがな カタカナ 日本語")},
        {"Korean", QStringLiteral("서울 야경 사진 한국어")},
        {"combining marks", QStringLiteral("Re\u0301sume\u0301 nai\u0308ve n\u0303 a\u0300\u0323")},
    };
    for (const QString &family : families) {
        for (const auto &[name, text] : texts)
            QTest::addRow("%s in %s", name, qPrintable(family)) << family << text;
    }
}

void FontFallbackTest::everyCharacterHasAGlyph()
{
    QFETCH(QString, family);
    QFETCH(QString, text);
    QFont font(family);
    font.setPixelSize(16);
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList missingIn;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        if (run.glyphIndexes().contains(0u))
            missingIn.append(run.rawFont().familyName());
    }
    QVERIFY2(missingIn.isEmpty(), qPrintable(QStringLiteral("boxes drawn in: ") + missingIn.join(QStringLiteral(", "))));
}

QTEST_MAIN(FontFallbackTest)
#include "tst_font_fallback.moc"
