/*
 * Resolves the app's colours for the light or dark scheme and signals when that scheme flips. The
 * static accessors take one half of a light and dark pair from the switch tables, and the instance
 * getters do the same with dark() as the choice. A scheme forced on the instance wins over the
 * environment variable, which wins over the application palette. m_lastDark holds the scheme last
 * seen, so the event filter can tell a real switch from a palette change that keeps the scheme.
 */
#include "Theme.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace {

struct SchemePair {
    QColor light;
    QColor dark;
};

// The named colours of the app, light and dark. "Primary" is the ink of buttons and notices,
// "WhiteText" the text drawn on it, so the two swap roles in the dark scheme.
SchemePair namedPair(Theme::Named name)
{
    switch (name) {
    case Theme::Named::Background: return {QColor(0xF6, 0xF4, 0xF1), QColor(0x15, 0x13, 0x12)};
    case Theme::Named::Primary:    return {QColor(0x23, 0x1F, 0x1C), QColor(0xF3, 0xEF, 0xEA)};
    case Theme::Named::BlackText:  return {QColor(0x1A, 0x17, 0x15), QColor(0xF2, 0xEE, 0xEA)};
    case Theme::Named::WhiteText:  return {QColor(0xFF, 0xFF, 0xFF), QColor(0x1A, 0x17, 0x15)};
    case Theme::Named::Thumb:      return {QColor(0xFF, 0xFF, 0xFF), QColor(0xD9, 0xD4, 0xCE)};
    }
    // Reached only by a value outside the enum; both colours are then invalid QColors.
    return {};
}

SchemePair systemPair(Theme::System name)
{
    switch (name) {
    case Theme::System::Label:          return {QColor(0, 0, 0, 216), QColor(255, 255, 255, 216)};
    // The fourth argument is alpha out of 255, so the light value is about half opaque.
    case Theme::System::SecondaryLabel: return {QColor(0, 0, 0, 128), QColor(255, 255, 255, 140)};
    case Theme::System::Gray:           return {QColor(142, 142, 147), QColor(142, 142, 147)};
    case Theme::System::Orange:         return {QColor(255, 149, 0), QColor(255, 159, 10)};
    case Theme::System::Pink:           return {QColor(255, 45, 85), QColor(255, 55, 95)};
    case Theme::System::Yellow:         return {QColor(255, 204, 0), QColor(255, 214, 10)};
    case Theme::System::Green:          return {QColor(40, 205, 65), QColor(50, 215, 75)};
    case Theme::System::Cyan:           return {QColor(85, 190, 240), QColor(90, 200, 245)};
    case Theme::System::Red:            return {QColor(255, 59, 48), QColor(255, 69, 58)};
    }
    return {};
}

QColor withAlpha(int red, int green, int blue, qreal alpha)
{
    QColor color(red, green, blue);
    color.setAlphaF(float(alpha));
    return color;
}

SchemePair surfacePair(Theme::Surface name)
{
    switch (name) {
    case Theme::Surface::Selection:    return {QColor(0xb3, 0xd7, 0xff), QColor(0x3f, 0x63, 0x8b)};
    case Theme::Surface::Hairline:     return {withAlpha(0, 0, 0, 0.10), withAlpha(255, 255, 255, 0.13)};
    case Theme::Surface::QuoteBar:     return {withAlpha(0, 0, 0, 0.15), withAlpha(255, 255, 255, 0.18)};
    case Theme::Surface::CheckedBox:   return {QColor(0x09, 0x69, 0xda), QColor(0x2f, 0x81, 0xf7)};
    // Keeps the label's own translucency: in the light scheme 128/255 times 0.05 leaves an opacity
    // of about 0.025.
    case Theme::Surface::CodeBackground:
        return {Theme::faded(systemPair(Theme::System::SecondaryLabel).light, 0.05),
                Theme::faded(systemPair(Theme::System::SecondaryLabel).dark, 0.05)};
    case Theme::Surface::TableBorder:  return {withAlpha(0, 0, 0, 0.14), withAlpha(255, 255, 255, 0.16)};
    case Theme::Surface::TableStripe:  return {withAlpha(0, 0, 0, 0.03), withAlpha(255, 255, 255, 0.04)};
    case Theme::Surface::ControlWash:  return {withAlpha(0, 0, 0, 0.06), withAlpha(255, 255, 255, 0.10)};
    case Theme::Surface::BubbleFill:   return {withAlpha(255, 255, 255, 0.45), withAlpha(255, 255, 255, 0.07)};
    }
    return {};
}

// Returns 1 for dark, 0 for light and -1 when the variable is unset or holds anything else. Case
// and surrounding blanks do not matter, so " Dark " gives 1.
int forcedByEnvironment()
{
    const QByteArray scheme = qgetenv("TOVIK_COLOR_SCHEME").trimmed().toLower();
    if (scheme == "dark")
        return 1;
    if (scheme == "light")
        return 0;
    return -1;
}

} // namespace

Theme::Theme(QObject *parent) : QObject(parent), m_lastDark(applicationIsDark())
{
    // Palette changes are watched on the application object. A Theme built before that object
    // exists installs no filter and gets no notice of them.
    if (qApp)
        qApp->installEventFilter(this);
}

QColor Theme::namedColor(Named name, bool dark)
{
    const SchemePair pair = namedPair(name);
    return dark ? pair.dark : pair.light;
}

QColor Theme::systemColor(System name, bool dark)
{
    const SchemePair pair = systemPair(name);
    return dark ? pair.dark : pair.light;
}

QColor Theme::surfaceColor(Surface name, bool dark)
{
    const SchemePair pair = surfacePair(name);
    return dark ? pair.dark : pair.light;
}

QColor Theme::faded(const QColor &color, qreal opacity)
{
    QColor result = color;
    result.setAlphaF(float(color.alphaF() * opacity));
    return result;
}

QColor Theme::brandOrangeDeepColor()
{
    return QColor::fromRgbF(1.0f, 0.6f, 0.1f, 1.0f);
}

QColor Theme::brandOrangeColor()
{
    return QColor::fromRgbF(1.0f, 0.7f, 0.2f, 1.0f);
}

QColor Theme::brandOrangeBackgroundColor(bool dark)
{
    QColor color = systemColor(System::Orange, dark);
    // Replaces the alpha instead of scaling it as faded() does; the system orange is opaque, so
    // both would give 0.3.
    color.setAlphaF(0.3f);
    return color;
}

bool Theme::applicationIsDark()
{
    if (const int forced = forcedByEnvironment(); forced >= 0)
        return forced == 1;
    // The palette belongs to QGuiApplication. With no application, or a plain QCoreApplication,
    // the scheme counts as light.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    const QPalette palette = QGuiApplication::palette();
    // Compares the window with its text rather than with a fixed threshold; equal lightness counts
    // as light.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

bool Theme::dark() const
{
    return m_forced >= 0 ? m_forced == 1 : applicationIsDark();
}

void Theme::setDark(bool dark)
{
    // Must be read before m_forced changes, because dark() depends on it. Forcing the scheme
    // already in effect emits nothing but still stops the theme from following the palette.
    const bool before = this->dark();
    m_forced = dark ? 1 : 0;
    m_lastDark = dark;
    if (before != dark)
        emit changed();
}

void Theme::resetDark()
{
    const bool before = dark();
    m_forced = -1;
    // With m_forced cleared, dark() asks the application again, which picks up a palette change
    // that arrived while the scheme was forced.
    m_lastDark = dark();
    if (before != m_lastDark)
        emit changed();
}

bool Theme::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange && m_forced < 0) {
        const bool now = dark();
        // A palette change that leaves the window on the same side of its text, such as a new
        // accent colour, causes no signal.
        if (now != m_lastDark) {
            m_lastDark = now;
            emit changed();
        }
    }
    // The base class returns false, so the application still handles the event itself.
    return QObject::eventFilter(watched, event);
}
