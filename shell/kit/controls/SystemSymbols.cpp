/*
 * Turns a symbol name into a one-character text that shows the icon when drawn in the family
 * fontFamily() returns. Both lookups read the same constant table, which is built on first use and
 * not changed afterwards. They differ on an unknown name: glyph() logs a warning and returns an
 * empty text, while contains() only answers false, so it suits a check made before asking for the
 * glyph.
 */
#include "SystemSymbols.h"

#include <QDebug>

// The static local is initialised once, even when several threads make the first call, and callers
// share it by reference. Names are the keys and must be unique, because a repeated name would
// silently keep only its last entry. Several names may share one glyph, as "ellipsis" and
// "ellipsis.circle" do. Each value has to fit in one UTF-16 unit, so an icon above 0xffff could
// not be stored here.
const QHash<QString, char16_t> &SystemSymbols::table()
{
    // Symbol name -> Material Icons code point (the icon named in the comment).
    static const QHash<QString, char16_t> symbols = {
        {QStringLiteral("timelapse"), 0xe422},                     // timelapse
        {QStringLiteral("plus.bubble"), 0xe266},                   // add_comment
        {QStringLiteral("command"), 0xeae7},                       // keyboard_command_key
        {QStringLiteral("bubble.left"), 0xe0cb},                   // chat_bubble_outline
        {QStringLiteral("trash"), 0xe872},                         // delete
        {QStringLiteral("questionmark.circle"), 0xe8fd},           // help_outline
        {QStringLiteral("xmark"), 0xe5cd},                         // close
        {QStringLiteral("xmark.circle.fill"), 0xe5c9},             // cancel
        {QStringLiteral("arrow.down.to.line.circle.fill"), 0xf000}, // download_for_offline
        {QStringLiteral("exclamationmark.circle.fill"), 0xe000},   // error
        {QStringLiteral("exclamationmark.triangle.fill"), 0xe002}, // warning
        {QStringLiteral("checkmark.circle.fill"), 0xe86c},         // check_circle
        {QStringLiteral("info.circle.fill"), 0xe88e},              // info
        {QStringLiteral("network"), 0xeb2f},                       // lan
        {QStringLiteral("shield.checkered"), 0xe9e0},              // shield
        {QStringLiteral("gear.badge.checkmark"), 0xf05e},          // settings_suggest
        {QStringLiteral("arrow.up.right.square"), 0xe89e},         // open_in_new
        {QStringLiteral("doc.on.doc"), 0xe14d},                    // content_copy
        {QStringLiteral("doc"), 0xe24d},                           // insert_drive_file
        {QStringLiteral("brain"), 0xea4a},                         // psychology
        {QStringLiteral("checkmark"), 0xe5ca},                     // check
        {QStringLiteral("square.and.arrow.up"), 0xe6b8},           // ios_share
        {QStringLiteral("square.and.arrow.down"), 0xe171},         // save_alt
        {QStringLiteral("paperplane.fill"), 0xe163},               // send
        {QStringLiteral("arrow.up"), 0xe5d8},                      // arrow_upward
        {QStringLiteral("stop.fill"), 0xe047},                     // stop
        {QStringLiteral("stop.circle.fill"), 0xef71},              // stop_circle
        {QStringLiteral("ellipsis.circle"), 0xe5d3},               // more_horiz
        {QStringLiteral("pencil"), 0xe3c9},                        // edit
        {QStringLiteral("slider.horizontal.3"), 0xe429},           // tune
        {QStringLiteral("arrow.clockwise"), 0xe5d5},               // refresh
        {QStringLiteral("photo"), 0xe3f4},                         // image
        {QStringLiteral("chevron.down"), 0xe313},                  // keyboard_arrow_down
        {QStringLiteral("terminal"), 0xeb8e},                      // terminal
        {QStringLiteral("bolt.fill"), 0xea0b},                     // bolt
        {QStringLiteral("sidebar.left"), 0xe5d2},                  // menu
        {QStringLiteral("sparkles"), 0xe65f},                      // auto_awesome
        {QStringLiteral("lock.shield"), 0xe32a},                   // security
        {QStringLiteral("folder"), 0xe2c7},                        // folder
        {QStringLiteral("magnifyingglass"), 0xe8b6},               // search
        {QStringLiteral("plus"), 0xe145},                          // add
        {QStringLiteral("qrcode"), 0xef6b},                        // qr_code
        {QStringLiteral("ellipsis"), 0xe5d3},                      // more_horiz
        {QStringLiteral("bolt.slash.fill"), 0xe3e6},               // flash_off
        {QStringLiteral("message.badge.waveform"), 0xe16c},        // delete_sweep
        {QStringLiteral("shield.lefthalf.filled.badge.checkmark"), 0xe8e8}, // verified_user
        {QStringLiteral("note.text"), 0xe873},                     // description
        {QStringLiteral("rectangle.and.pencil.and.ellipsis"), 0xe745}, // edit_note
        {QStringLiteral("m.square"), 0xf090},                      // download
        {QStringLiteral("power"), 0xe8ac},                         // power_settings_new
        {QStringLiteral("paperclip"), 0xe226},                     // attach_file
        {QStringLiteral("pause.fill"), 0xe034},                    // pause
        {QStringLiteral("clock.arrow.circlepath"), 0xe889},        // history
        {QStringLiteral("folder.badge.gear"), 0xe2c8},             // folder_special
        {QStringLiteral("exclamationmark.shield"), 0xf014},        // gpp_maybe
    };
    return symbols;
}

// Matches the name exactly, including case and dots: "trash" gives the single character U+E872,
// while "Trash" is unknown and gives an empty text.
QString SystemSymbols::glyph(const QString &name)
{
    // The iterator stays valid after this line because table() returns a reference to the static
    // hash. Were it to return a copy, the iterator would outlive its container, and comparing it
    // with the end of another copy would mean nothing.
    const auto it = table().constFind(name);
    if (it == table().cend()) {
        // An unknown name is logged on each call, so a misspelt symbol shows up in the log and not
        // just as a gap in the view.
        qWarning().noquote() << "🔣 SystemSymbols: no symbol named" << name;
        return {};
    }
    // One QChar is the whole glyph, with no surrogate pair, since the table stores char16_t
    // values.
    return QString(QChar(*it));
}

// Uses the same exact match as glyph(), without the warning.
bool SystemSymbols::contains(const QString &name)
{
    return table().contains(name);
}
