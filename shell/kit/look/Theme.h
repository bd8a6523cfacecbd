#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The app's shared colours: the five named colours (each with a light and a dark value), the
// three brand accents and the handful of system colours the views name. QML reads them as
// `Theme.primary` etc.; C++ reads them through the static accessors.
//
// The colour scheme follows the application palette (a dark window colour means dark mode).
// TOVIK_COLOR_SCHEME=dark|light forces it for the whole process, and writing `dark` forces it
// for one Theme (screenshots render both schemes this way).
class Theme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(bool dark READ dark WRITE setDark RESET resetDark NOTIFY changed)
    // The five named colours.
    Q_PROPERTY(QColor background READ background NOTIFY changed)
    Q_PROPERTY(QColor primary READ primary NOTIFY changed)
    Q_PROPERTY(QColor blackText READ blackText NOTIFY changed)
    Q_PROPERTY(QColor whiteText READ whiteText NOTIFY changed)
    Q_PROPERTY(QColor thumb READ thumb NOTIFY changed)
    // The brand accents; the same in both schemes except the one made from the system orange.
    Q_PROPERTY(QColor brandOrangeDeep READ brandOrangeDeep CONSTANT)
    Q_PROPERTY(QColor brandOrange READ brandOrange CONSTANT)
    Q_PROPERTY(QColor brandOrangeBackground READ brandOrangeBackground NOTIFY changed)
    // System colours the views name in words.
    Q_PROPERTY(QColor label READ label NOTIFY changed)                 // the system primary colour
    Q_PROPERTY(QColor secondaryLabel READ secondaryLabel NOTIFY changed) // the system secondary colour
    Q_PROPERTY(QColor gray READ gray NOTIFY changed)
    Q_PROPERTY(QColor orange READ orange NOTIFY changed)
    Q_PROPERTY(QColor pink READ pink NOTIFY changed)
    Q_PROPERTY(QColor yellow READ yellow NOTIFY changed)
    Q_PROPERTY(QColor green READ green NOTIFY changed)
    Q_PROPERTY(QColor cyan READ cyan NOTIFY changed)
    Q_PROPERTY(QColor red READ red NOTIFY changed)
    // The app's own colours for its views, each with a light and a dark value.
    Q_PROPERTY(QColor selection READ selection NOTIFY changed)           // behind selected text
    Q_PROPERTY(QColor hairline READ hairline NOTIFY changed)             // rules and heading underlines
    Q_PROPERTY(QColor quoteBar READ quoteBar NOTIFY changed)
    Q_PROPERTY(QColor checkedBox READ checkedBox NOTIFY changed)         // a ticked task box
    Q_PROPERTY(QColor codeBackground READ codeBackground NOTIFY changed)
    Q_PROPERTY(QColor tableBorder READ tableBorder NOTIFY changed)
    Q_PROPERTY(QColor tableStripe READ tableStripe NOTIFY changed)       // every other table row
    Q_PROPERTY(QColor controlWash READ controlWash NOTIFY changed)       // the regular material behind small controls
    Q_PROPERTY(QColor bubbleFill READ bubbleFill NOTIFY changed)         // the ultra-thin material of a bubble

public:
    enum class Named { Background, Primary, BlackText, WhiteText, Thumb };
    enum class System { Label, SecondaryLabel, Gray, Orange, Pink, Yellow, Green, Cyan, Red };
    enum class Surface { Selection, Hairline, QuoteBar, CheckedBox, CodeBackground, TableBorder, TableStripe,
                         ControlWash, BubbleFill };

    explicit Theme(QObject *parent = nullptr);

    // Colour tables, usable without any QML.
    static QColor namedColor(Named name, bool dark);
    static QColor systemColor(System name, bool dark);
    static QColor surfaceColor(Surface name, bool dark);
    // The colour with its opacity multiplied by `opacity` (QML: Theme.faded(Theme.primary, 0.5)).
    Q_INVOKABLE static QColor faded(const QColor &color, qreal opacity);
    static QColor brandOrangeDeepColor();
    static QColor brandOrangeColor();
    static QColor brandOrangeBackgroundColor(bool dark);
    // The scheme of the running application: the forcing variable, else the application palette.
    static bool applicationIsDark();

    bool dark() const;
    void setDark(bool dark);
    void resetDark();

    QColor background() const { return namedColor(Named::Background, dark()); }
    QColor primary() const { return namedColor(Named::Primary, dark()); }
    QColor blackText() const { return namedColor(Named::BlackText, dark()); }
    QColor whiteText() const { return namedColor(Named::WhiteText, dark()); }
    QColor thumb() const { return namedColor(Named::Thumb, dark()); }
    QColor brandOrangeDeep() const { return brandOrangeDeepColor(); }
    QColor brandOrange() const { return brandOrangeColor(); }
    QColor brandOrangeBackground() const { return brandOrangeBackgroundColor(dark()); }
    QColor label() const { return systemColor(System::Label, dark()); }
    QColor secondaryLabel() const { return systemColor(System::SecondaryLabel, dark()); }
    QColor gray() const { return systemColor(System::Gray, dark()); }
    QColor orange() const { return systemColor(System::Orange, dark()); }
    QColor pink() const { return systemColor(System::Pink, dark()); }
    QColor yellow() const { return systemColor(System::Yellow, dark()); }
    QColor green() const { return systemColor(System::Green, dark()); }
    QColor cyan() const { return systemColor(System::Cyan, dark()); }
    QColor red() const { return systemColor(System::Red, dark()); }
    QColor selection() const { return surfaceColor(Surface::Selection, dark()); }
    QColor hairline() const { return surfaceColor(Surface::Hairline, dark()); }
    QColor quoteBar() const { return surfaceColor(Surface::QuoteBar, dark()); }
    QColor checkedBox() const { return surfaceColor(Surface::CheckedBox, dark()); }
    QColor codeBackground() const { return surfaceColor(Surface::CodeBackground, dark()); }
    QColor tableBorder() const { return surfaceColor(Surface::TableBorder, dark()); }
    QColor tableStripe() const { return surfaceColor(Surface::TableStripe, dark()); }
    QColor controlWash() const { return surfaceColor(Surface::ControlWash, dark()); }
    QColor bubbleFill() const { return surfaceColor(Surface::BubbleFill, dark()); }

signals:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int m_forced = -1; // -1: follow the application, 0: light, 1: dark
    bool m_lastDark = false;
};
