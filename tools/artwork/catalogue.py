"""The picture catalogue: every file the plug-in compiles in, with its size and kind.

This list is the one place that fixes names and sizes; the generator draws exactly these files
and the contact sheet lays them out. "opaque" pictures are written without an alpha channel;
the additive light layers among them are black wherever they add nothing.
"""

from collections import namedtuple

Picture = namedtuple("Picture", "name width height kind")

# Width x height of each key picture, keys 0 (C) to 11 (B); the same for all states and skins.
KEY_SIZES = [(298, 393), (256, 318), (294, 393), (256, 318), (290, 392), (285, 390),
             (251, 318), (287, 388), (257, 318), (293, 391), (256, 318), (296, 391)]
BLACK_KEYS = (1, 3, 6, 8, 10)
KEY_STATES = ("off", "on", "act")
NOTE_NAMES = ("C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B")

# The three selectors: entry labels in order(the same words the drop-down lists show).
SELECTOR_ENTRIES = (
    ("Soprano", "Alto/Tenor", "Baritone/Bass", "Instrument"),
    ("C", "C#/Db", "D", "D#/Eb", "E", "F", "F#/Gb", "G", "G#/Ab", "A", "A#/Bb", "B"),
    ("Major", "Minor", "Chromatic"),
)
SELECTOR_TITLES = ("VOICE TYPE", "KEY", "SCALE")
FACE_WIDTHS = (535, 535, 540)
GLASS_SIZES = ((646, 370), (645, 1010), (648, 290))

PRESET_MS = (0, 5, 25)

PLATE_HEIGHT = {False: 1792, True: 1628}
STRIP_HEIGHT = {False: 297, True: 208}
FACE_HEIGHT = {False: 90, True: 120}


def skin_pictures(dark):
    """The 70 pictures of one skin, in catalogue order, with the dark prefix applied."""
    prefix = "d_" if dark else ""
    out = [Picture("plate.png", 2400, PLATE_HEIGHT[dark], "opaque"),
           Picture("halo.png", 574, 642, "opaque")]

    for key, (w, h) in enumerate(KEY_SIZES):
        for state in KEY_STATES:
            out.append(Picture("k%02d_%s.png" % (key, state), w, h, "alpha"))

    for i in range(4):
        out.append(Picture("fx%d.png" % i, 1800, STRIP_HEIGHT[dark], "alpha"))

    for j, entries in enumerate(SELECTOR_ENTRIES):
        for e in range(len(entries)):
            out.append(Picture("m%d_%02d.png" % (j, e), FACE_WIDTHS[j], FACE_HEIGHT[dark], "alpha"))

    for j, (w, h) in enumerate(GLASS_SIZES):
        out.append(Picture("mgl%d.png" % j, w, h, "opaque"))

    out += [Picture("bar_lit.png", 850, 62, "alpha"),
            Picture("bar_cap.png", 66, 62, "alpha"),
            Picture("bar_glow.png", 850, 260, "opaque"),
            Picture("bar_bloom.png", 300, 260, "opaque"),
            Picture("bar_spill.png", 300, 260, "opaque"),
            Picture("xp_card.png", 1720, 1310, "alpha")]

    return [p._replace(name=prefix + p.name) for p in out]


def shared_pictures():
    """The info panel's three pictures and the expression controls' glass, which belong to no
    skin: the lit bar, the MIDI notes and formant lists and the header tag."""
    return [Picture("sheet_slab.png", 719, 169, "alpha"),
            Picture("btn.png", 224, 158, "alpha"),
            Picture("btn_lit.png", 224, 158, "alpha"),
            Picture("xp_bar_lit.png", 790, 36, "alpha"),
            Picture("xp_list.png", 500, 280, "opaque"),
            Picture("xp_formant_list.png", 500, 200, "opaque"),
            Picture("xp_tag.png", 312, 64, "alpha"),
            Picture("xp_tag_lit.png", 312, 64, "alpha")]


def all_pictures():
    return skin_pictures(False) + skin_pictures(True) + shared_pictures()


# The fonts are copied from the npm package under these names.
FONT_FILES = {
    "poppins_regular.ttf": "400Regular/Poppins_400Regular.ttf",
    "poppins_medium.ttf": "500Medium/Poppins_500Medium.ttf",
    "poppins_semibold.ttf": "600SemiBold/Poppins_600SemiBold.ttf",
}


if __name__ == "__main__":
    # Prints the file names, one per line; the build reads this list.
    for p in all_pictures():
        print(p.name)
