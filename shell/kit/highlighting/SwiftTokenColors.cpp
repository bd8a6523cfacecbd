/*
 * Maps a token kind to a colour by table lookup: the kind's value plus one selects a row of the
 * light or dark palette, whose three components become an opaque QColor.
 */
#include "SwiftTokenColors.h"

namespace {

struct Rgb {
    float red;
    float green;
    float blue;
};

// Scales an 8-bit channel to the 0 to 1 range the palettes use; 155 gives about 0.608.
constexpr float byte(int value) { return float(value) / 255.0f; }

// Indexed by SwiftTokenKind + 1 (Plain first). Single-precision components, opacity 1.
constexpr Rgb lightPalette[] = {
    {0.0f, 0.0f, 0.0f},                            // plain: black
    {byte(155), byte(35), byte(147)},              // keyword
    {0.1371160f, 0.3430537f, 0.3624064f},          // string
    {0.2456904f, 0.5002115f, 0.5297455f},          // type
    {byte(50), byte(109), byte(116)},              // call
    {0.4385872f, 0.4995297f, 0.5483991f},          // number
    {byte(93), byte(108), byte(121)},              // comment
    {byte(50), byte(109), byte(116)},              // property
    {byte(50), byte(109), byte(116)},              // dot access
    {byte(100), byte(56), byte(32)},               // preprocessing
};

// The rows keep the order of lightPalette, since one index reads either table.
constexpr Rgb darkPalette[] = {
    {byte(166), byte(178), byte(192)},             // plain
    {0.8258609f, 0.5708743f, 0.8922662f},          // keyword
    {0.6253595f, 0.7963449f, 0.5427477f},          // string
    {0.9221784f, 0.7978315f, 0.5575166f},          // type
    {0.4466813f, 0.7421907f, 0.9515135f},          // call
    {0.8620631f, 0.6468817f, 0.4395159f},          // number
    {0.4233167f, 0.4612616f, 0.5093259f},          // comment
    {0.9063784f, 0.5044228f, 0.5263597f},          // property
    {0.9063784f, 0.5044228f, 0.5263597f},          // dot access
    {0.3776347f, 0.8792117f, 0.4709561f},          // preprocessing
};

} // namespace

QColor SwiftTokenColors::color(SwiftTokenKind kind, bool brightMode)
{
    // Plain is -1 and lands in row 0; Preprocessing is 8 and lands in row 9, the last. A kind
    // added at the end needs a row in both tables, or the read runs past them.
    const int index = int(kind) + 1;
    const Rgb rgb = brightMode ? lightPalette[index] : darkPalette[index];
    return QColor::fromRgbF(rgb.red, rgb.green, rgb.blue, 1.0f);
}
