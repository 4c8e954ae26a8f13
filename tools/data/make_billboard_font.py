#!/usr/bin/python3
"""Writes the text billboards' font, data/common/fonts/new_detroit.ttf, from DejaVu Sans
Condensed Bold (Debian package fonts-dejavu-extra) with its glyphs drawn at two thirds of their
size.

The billboards render each line at a fixed point size into a texture of fixed height, and the
greetings' column lays its 24 textures out less than a texture's height apart; at the font's
own size the names that the layout turns toward the viewer cover their neighbours. Declaring a
larger em with every outline, metric and hinting value left as it is scales all of them alike.
The family is renamed, as the font's licence asks of changed versions.

Needs python3-fonttools (Debian's python3, hence the interpreter line). Run from the repository
root; the output is committed, so a checkout never needs to run this.
"""
from fontTools.ttLib import TTFont

SOURCE = "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf"
OUT = "data/common/fonts/new_detroit.ttf"
SCALE = 2.0 / 3.0
FAMILY = "Trelvane Billboard"


def main():
    font = TTFont(SOURCE)
    font["head"].unitsPerEm = round(font["head"].unitsPerEm / SCALE)
    names = font["name"]
    for record in names.names:
        if record.nameID in (1, 16):
            record.string = FAMILY
        elif record.nameID == 4:
            record.string = FAMILY + " Bold"
        elif record.nameID == 6:
            record.string = FAMILY.replace(" ", "") + "-Bold"
    font.save(OUT)


if __name__ == "__main__":
    main()
