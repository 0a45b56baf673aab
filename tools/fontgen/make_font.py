#!/usr/bin/python3
"""Makes one of the GUI script's fonts from a freely licensed system font.

    make_font.py --source SRC.ttf --output OUT.ttf --family NAME --style STYLE
                 --weight N [--width N] --licence FILE --origin TEXT

The source's outlines are kept; the font is cut down to the scripts the editor shows
(Latin, Greek, Cyrillic and common punctuation), loses its layout tables (the editor's
text is drawn without shaping) and is renamed: family, style, full,
PostScript and unique names become ours, so the source's reserved or trademarked
names no longer name the font. Its copyright and trademark notices stay, the licence
record is replaced by the licence's full text, and the description says where the font
came from. The output is the same bytes on every run (no timestamps are touched).
"""

import argparse
import logging
import os
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

KEEP_UNICODES = [
    (0x0020, 0x007E),  # Basic Latin
    (0x00A0, 0x024F),  # Latin-1, Latin Extended-A and -B
    (0x0370, 0x03FF),  # Greek
    (0x0400, 0x04FF),  # Cyrillic
    (0x2000, 0x206F),  # general punctuation
    (0x20A0, 0x20CF),  # currency
    (0x2100, 0x214F),  # letterlike symbols (trademark sign)
    (0x2190, 0x2199),  # arrows
    (0x2200, 0x22FF),  # mathematical operators (minus sign)
]

# Name records that carry the font's own name or describe the original; all are
# rewritten or dropped. Copyright (0), version (5), trademark (7), maker and
# designer (8, 9, 11, 12) and the licence URL (14) stay as the source has them.
RENAMED_IDS = {1, 2, 3, 4, 6, 10, 13, 16, 17, 18, 21, 22, 25}

WINDOWS = (3, 1, 0x409)  # platform, encoding, language: Unicode BMP, US English

WEIGHT_BOLD = 700
FS_SELECTION_ITALIC = 1 << 0
FS_SELECTION_BOLD = 1 << 5
FS_SELECTION_REGULAR = 1 << 6
MAC_STYLE_BOLD = 1 << 0
MAC_STYLE_ITALIC = 1 << 1


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", required=True)
    parser.add_argument("--output", required=True)
    parser.add_argument("--family", required=True)
    parser.add_argument("--style", required=True)
    parser.add_argument("--weight", type=int, required=True)
    parser.add_argument("--width", type=int, default=None)
    parser.add_argument("--licence", required=True, help="full text of the source's licence")
    parser.add_argument("--origin", required=True, help="the source's name, for the description")
    return parser.parse_args()


def cut_to_scripts(font):
    options = subset.Options()
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.name_legacy = True
    options.notdef_outline = True
    options.recalc_timestamp = False
    # Text reaches the screen through cairo's plain glyph run (character map and advance
    # widths, no shaping), so the layout tables would be dead weight.
    options.layout_features = []
    options.drop_tables += ["GSUB", "GPOS", "GDEF", "kern"]
    unicodes = [c for first, last in KEEP_UNICODES for c in range(first, last + 1)]
    subsetter = subset.Subsetter(options=options)
    subsetter.populate(unicodes=unicodes)
    subsetter.subset(font)


def rename(font, family, style, licence_text, origin):
    version = font["head"].fontRevision
    postscript = (family + "-" + style).replace(" ", "")
    table = font["name"]
    # Mac-platform copies would keep the source's names; FreeType and every current
    # system read the Windows records.
    table.names = [
        record
        for record in table.names
        if record.nameID not in RENAMED_IDS and record.platformID == WINDOWS[0]
    ]
    names = {
        1: family,
        2: style,
        3: "Tinelo: %s %s: %.3f" % (family, style, version),
        4: family + " " + style,
        6: postscript,
        10: "Made by the Tinelo build from %s: renamed, cut to Latin, Greek and Cyrillic, "
        "weight class set. See the NOTICE file." % origin,
        13: licence_text,
        16: family,
        17: style,
    }
    for name_id, text in names.items():
        table.setName(text, name_id, *WINDOWS)


def set_style_bits(font, weight, width):
    if weight >= WEIGHT_BOLD:
        sys.exit("make_font.py: only upright faces below bold are made here")
    os2 = font["OS/2"]
    os2.usWeightClass = weight
    if width is not None:
        os2.usWidthClass = width
    # Upright and not bold: the registry reads weight and slant from these bits first.
    os2.fsSelection &= ~(FS_SELECTION_ITALIC | FS_SELECTION_BOLD)
    os2.fsSelection |= FS_SELECTION_REGULAR
    font["head"].macStyle &= ~(MAC_STYLE_BOLD | MAC_STYLE_ITALIC)


def main():
    # fontTools remarks on old creation dates of the sources; only failures matter here.
    logging.getLogger("fontTools").setLevel(logging.ERROR)
    args = parse_arguments()
    with open(args.licence, encoding="utf-8") as licence:
        licence_text = licence.read().strip()
    font = TTFont(args.source, recalcTimestamp=False)
    cut_to_scripts(font)
    rename(font, args.family, args.style, licence_text, args.origin)
    set_style_bits(font, args.weight, args.width)
    partial = args.output + ".part"
    font.save(partial)
    # Moved into place only when complete, so a failed run leaves nothing the build
    # would take for finished.
    os.replace(partial, args.output)


if __name__ == "__main__":
    main()
