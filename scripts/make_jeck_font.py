#!/usr/bin/env python3
"""Makes the "JECK" display font of the app: Manrope ExtraBold (SIL Open Font License 1.1, no
reserved font name) renamed to the family "JECK", as the licence allows for a derivative.
The result stays under the OFL; the bundle carries the licence next to it.

Usage: make_jeck_font.py <Manrope-ExtraBold.ttf> <JECK.ttf>
"""
import sys

from fontTools.ttLib import TTFont

FAMILY = "JECK"
STYLE = "Regular"


def rename(source: str, target: str) -> None:
    font = TTFont(source)
    names = font["name"]
    full = f"{FAMILY} {STYLE}"
    postscript = f"{FAMILY}-{STYLE}"
    replacements = {
        1: FAMILY,       # family
        2: STYLE,        # subfamily
        3: f"{postscript};derived from Manrope ExtraBold",  # unique id
        4: full,         # full name
        6: postscript,   # PostScript name
        16: FAMILY,      # typographic family
        17: STYLE,       # typographic subfamily
    }
    for record in list(names.names):
        if record.nameID in replacements:
            record.string = replacements[record.nameID]
    # Drop any remaining name of the original family besides the copyright and licence lines.
    for record in list(names.names):
        if record.nameID in (18, 21, 22):
            names.names.remove(record)
    font["OS/2"].usWeightClass = 400
    font["OS/2"].fsSelection = (font["OS/2"].fsSelection & ~0b1100001) | 0b1000000  # REGULAR
    font["head"].macStyle = 0
    font.save(target)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    rename(sys.argv[1], sys.argv[2])
