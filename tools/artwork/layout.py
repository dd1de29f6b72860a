"""Where the editor places every picture, in design units (2400 wide).

The plate is drawn around these rectangles, and the preview lays the pictures over the plate
at exactly these places, so both must agree with the editor's layout table.
"""

DESIGN_WIDTH = 2400

# Key picture rectangles (x, y, w, h) and hit rectangles, keys 0 (C) to 11 (B).
KEY_IMAGE = [(158, 1025, 298, 393), (324, 676, 256, 318), (458, 1025, 294, 393),
             (625, 676, 256, 318), (758, 1027, 290, 392), (1058, 1027, 285, 390),
             (1224, 676, 251, 318), (1353, 1027, 287, 388), (1519, 676, 257, 318),
             (1649, 1027, 293, 391), (1819, 676, 256, 318), (1945, 1027, 296, 391)]
KEY_HIT = [(173, 1040, 268, 363), (332, 684, 239, 301), (473, 1040, 263, 362),
           (633, 684, 239, 301), (773, 1042, 259, 361), (1073, 1042, 254, 359),
           (1232, 684, 234, 301), (1368, 1042, 256, 357), (1527, 684, 240, 301),
           (1664, 1042, 262, 360), (1827, 684, 240, 301), (1960, 1042, 266, 360)]

# Halo of black key i: x = 1062 + shift, y = 514, 574 x 642.
HALO_X = {1: 164, 3: 465, 6: 1062, 8: 1360, 10: 1660}
HALO_Y = 514


def strip_rect(dark):
    return (300, 1420, 1800, 208) if dark else (300, 1495, 1800, 297)


def preset_hit(i, dark):
    return (345 + 570 * i, 1462 if dark else 1627, 570, 147)


def face_rect(j, dark):
    x = (120, 870, 1620)[j]
    w = (535, 535, 540)[j]
    return (x, 420, w, 120) if dark else (x, 434, w, 90)


# Selector hit areas, which are also the rectangles the drop-down lists grow from.
ANCHORS = [(100, 399, 704, 161), (848, 399, 703, 160), (1600, 399, 706, 159)]
ANCHOR_RADIUS = 34


def glass_rect(j, entries):
    mx, my, mw, mh = ANCHORS[j]
    list_height = entries * 80 + 16 + 24
    return (mx + 26, my + 121, mw - 58, list_height + 10)


# Retune bar.
BAR_REGION = (1530, 0, 850, 260)
BAR_LIT = (1530, 80, 850, 62)
BAR_MIN_X = 1665          # bar end at 100 ms
BAR_TRAVEL = 629          # from 100 ms to 0 ms
READOUT_REGION = (1530, 120, 850, 140)

INFO_AREA = (100, 88, 500, 172)
HEADER_TAG_REGION = (880, 60, 730, 160)
GRIP_SIZE = 112


def bar_x_for_ms(ms):
    t = 1.0 - min(max(ms / 100.0, 0.0), 1.0) ** 0.5
    return BAR_MIN_X + round_half_even(BAR_TRAVEL * t)


def round_half_even(v):
    return int(round(v))


# The expression card, centred on the window; everything inside it is in card units (0, 0 at
# the card's top left). Its picture holds CARD_SHADOW units of shadow around the card.
CARD_W, CARD_H = 1600, 1190
CARD_X = (DESIGN_WIDTH - CARD_W) // 2
CARD_SHADOW = 60

# The four bars: caption baseline, track (x0, x1, centre y, half height) and scale ticks over
# each bar's range (lowest, highest); the formant shift's runs either side of 0.
CARD_BAR_X0, CARD_BAR_X1, CARD_BAR_HALF = 90, 880, 18
CARD_BAR_Y = (310, 500, 690, 880)
CARD_BAR_CAPTIONS = ("NOTE HOLD", "AMOUNT", "HUMANIZE", "FORMANT SHIFT")
CARD_BAR_TICKS = ((0, 10, 20, 30, 40, 50), (0, 25, 50, 75, 100), (0, 25, 50, 75, 100), (-12, -6, 0, 6, 12))
CARD_BAR_RANGE = ((0.0, 50.0), (0.0, 100.0), (0.0, 100.0), (-12.0, 12.0))

# The reference box, the MIDI notes box and the formant box, and each list's glass below its
# box (the MIDI list passes over the formant box, the formant list over the Close button).
CARD_BOX_A4 = (1010, 285, 500, 110)
CARD_BOX_MIDI = (1010, 475, 500, 110)
CARD_BOX_FORMANT = (1010, 665, 500, 110)
CARD_BOX_RADIUS = 18
CARD_LIST = (1010, 585, 500, 280)
CARD_LIST_ENTRIES = ("Off", "Allowed", "Exact")
CARD_FORMANT_LIST = (1010, 775, 500, 200)
CARD_FORMANT_ENTRIES = ("Shift", "Preserve")
CARD_CLOSE = (1170, 1010, 340, 140)

# The header's expression tag: a glass capsule centred under the update tag.
HEADER_TAG = (1140, 168, 312, 64)
