"""The expression controls' pictures: the card in each skin, the lit glass of its bars, the
MIDI notes and formant lists' glass, and the header tag that opens the card, unlit and lit.

The card carries everything that does not change with a value: the slab, its title and
captions, the bars' grooves and scales, the three value boxes' glass and the chevrons. The editor
draws the lit part of each bar, the values and the list's entries over it.
"""

import math

import cairo

import layout as L
from art import (draw_chevron, draw_groove, draw_window_glass, fill_text, glass_pane, pad_path,
                 paint_lit_guide, text_glow)
from paint import (ACCENT, BRIGHT_TEXT, PALE_TEXT, add_grain, new_surface, paint_soft, radial, rgb,
                   rounded_rect, seed_for, horizontal_gradient, vertical_gradient)


def _groove(ctx, P, x0, x1, cy, half):
    """A recessed capsule like the retune bar's; in the light skin its bezel is lit from below."""
    if P["dark"]:
        draw_groove(ctx, x0, x1, cy, half, rgb(0x000000, 0.75), rgb(0x1A232C, 0.9))
    else:
        draw_groove(ctx, x0, x1, cy, half, rgb(0x000000, 0.55), rgb(0xFFFFFF, 0.9))


def _glass_window(ctx, P, x, y, w, h, r):
    """A value window of dark glass, as the selectors' windows are."""
    paint_soft(ctx, L.CARD_W + 2 * L.CARD_SHADOW, L.CARD_H + 2 * L.CARD_SHADOW, pad_path(x - 6, y - 6, w + 12, h + 12, r + 6),
               P["frame_shadow"], 6, dy=4)
    ctx.new_path()
    rounded_rect(ctx, x - 8, y - 8, w + 16, h + 16, r + 8)
    ctx.set_source(vertical_gradient(y - 8, y + h + 8, [(0, P["frame_top"]), (1, P["frame_bottom"])]))
    ctx.fill_preserve()
    ctx.set_source_rgba(*P["frame_line"])
    ctx.set_line_width(1.5)
    ctx.stroke()
    draw_window_glass(ctx, P, x, y, w, h, r)


def draw_card(P, F):
    """The card with CARD_SHADOW units of shadow around it, in card units plus that margin."""
    m = L.CARD_SHADOW
    w, h = L.CARD_W + 2 * m, L.CARD_H + 2 * m
    s = new_surface(w, h)
    ctx = cairo.Context(s)
    dark = P["dark"]

    paint_soft(ctx, w, h, pad_path(m, m + 18, L.CARD_W, L.CARD_H, 32), rgb(0x000000, 0.7 if dark else 0.45), 24)
    ctx.translate(m, m)

    # The slab: the selectors' frame in the light skin, the info card's smoked glass in the dark.
    ctx.new_path()
    rounded_rect(ctx, 0, 0, L.CARD_W, L.CARD_H, 32)
    if dark:
        ctx.set_source(vertical_gradient(0, L.CARD_H, [(0, rgb(0x1B242D)), (1, rgb(0x0F151B))]))
    else:
        ctx.set_source(vertical_gradient(0, L.CARD_H, [(0, rgb(0xF7F9FB)), (1, rgb(0xDDE4EA))]))
    ctx.fill()
    ctx.save()
    rounded_rect(ctx, 0, 0, L.CARD_W, L.CARD_H, 32)
    ctx.clip()
    ctx.set_source(radial(L.CARD_W * 0.3, 0, L.CARD_W * 0.8,
                          [(0, rgb(ACCENT, 0.07 if dark else 0.05)), (1, rgb(ACCENT, 0))]))
    ctx.paint()
    ctx.set_source(vertical_gradient(L.CARD_H - 60, L.CARD_H, [(0, rgb(ACCENT, 0)), (1, rgb(ACCENT, 0.07))]))
    ctx.paint()
    ctx.restore()
    ctx.new_path()
    rounded_rect(ctx, 1.5, 1.5, L.CARD_W - 3, L.CARD_H - 3, 30.5)
    if dark:
        rim = [(0, rgb(0xFFFFFF, 0.2)), (0.3, rgb(0xFFFFFF, 0.05)), (0.7, rgb(0xFFFFFF, 0.03)), (1, rgb(ACCENT, 0.25))]
    else:
        rim = [(0, rgb(0xFFFFFF, 1.0)), (0.4, rgb(0xFFFFFF, 0.6)), (1, rgb(0xFFFFFF, 0.3))]
    ctx.set_source(vertical_gradient(0, L.CARD_H, rim))
    ctx.set_line_width(2)
    ctx.stroke()
    ctx.new_path()
    rounded_rect(ctx, 0.5, 0.5, L.CARD_W - 1, L.CARD_H - 1, 31.5)
    ctx.set_source_rgba(*(rgb(0x000000, 0.8) if dark else P["frame_line"]))
    ctx.set_line_width(1)
    ctx.stroke()

    # Title, with the product word's glow, and a hairline under it.
    title_colour = rgb(PALE_TEXT) if dark else rgb(0x34424E)
    text_glow(ctx, L.CARD_W, L.CARD_H, F.semibold, "EXPRESSION", 34, 90, 128, rgb(ACCENT, 0.5 if dark else 0.3), 10,
              tracking=0.32)
    fill_text(ctx, F.semibold, "EXPRESSION", 34, 90, 128, title_colour, tracking=0.32)
    line = P["caption"]
    ctx.set_source(horizontal_gradient(90, L.CARD_W - 90, [(0, line[:3] + (0.45,)), (1, line[:3] + (0.0,))]))
    ctx.rectangle(90, 180, L.CARD_W - 180, 1.5)
    ctx.fill()

    # The bars: caption above, groove, ticks and their numbers below.
    for i, cy in enumerate(L.CARD_BAR_Y):
        x0, x1, half = L.CARD_BAR_X0, L.CARD_BAR_X1, L.CARD_BAR_HALF
        fill_text(ctx, F.semibold, L.CARD_BAR_CAPTIONS[i], 22, x0, cy - 48, P["caption"], tracking=0.3)
        _groove(ctx, P, x0, x1, cy, half)
        low, high = L.CARD_BAR_RANGE[i]
        for v in L.CARD_BAR_TICKS[i]:
            x = x0 + half + (x1 - x0 - 2 * half) * (v - low) / (high - low)
            ctx.set_source_rgba(*P["caption"][:3], 0.6)
            ctx.rectangle(x - 1.25, cy + half + 13, 2.5, 10)
            ctx.fill()
            # A scale either side of 0 signs its numbers, with a true minus.
            label = ("+%d" % v if v > 0 else "\u2212%d" % -v if v < 0 else "0") if low < 0 else str(v)
            fill_text(ctx, F.medium, label, 19, x, cy + half + 48, P["caption"][:3] + (0.8,), align="centre")

    # The three boxes, their captions, and the lists' chevrons.
    for (x, y, bw, bh), caption in ((L.CARD_BOX_A4, "REFERENCE A4"), (L.CARD_BOX_MIDI, "MIDI NOTES"),
                                    (L.CARD_BOX_FORMANT, "FORMANT")):
        fill_text(ctx, F.semibold, caption, 22, x, y - 23, P["caption"], tracking=0.3)
        _glass_window(ctx, P, x, y, bw, bh, L.CARD_BOX_RADIUS)
    for x, y, bw, bh in (L.CARD_BOX_MIDI, L.CARD_BOX_FORMANT):
        draw_chevron(ctx, x + bw - 52, y + bh / 2, y, bh)
    # The reference box's step arrows: down at its left end, up at its right.
    x, y, bw, bh = L.CARD_BOX_A4
    for side in (-1, 1):
        ax = x + 34 if side < 0 else x + bw - 34
        ctx.new_path()
        ctx.move_to(ax - 6 * side, y + bh / 2 - 10)
        ctx.line_to(ax + 6 * side, y + bh / 2)
        ctx.line_to(ax - 6 * side, y + bh / 2 + 10)
        ctx.set_line_width(3)
        ctx.set_line_cap(cairo.LINE_CAP_ROUND)
        ctx.set_line_join(cairo.LINE_JOIN_ROUND)
        ctx.set_source_rgba(*rgb(PALE_TEXT, 0.35))
        ctx.stroke()

    fill_text(ctx, F.semibold, "DOUBLE-CLICK A CONTROL FOR ITS DEFAULT, THE A4 BOX TO TYPE A VALUE", 18, 90, 1088, P["caption"][:3] + (0.75,),
              tracking=0.28)

    add_grain(s, 0.9 if dark else 0.7, seed_for("card%d" % dark))
    return s


def draw_bar_lit():
    """The lit glass of a whole bar; the editor shows it up to the value."""
    w, h = L.CARD_BAR_X1 - L.CARD_BAR_X0, 2 * L.CARD_BAR_HALF
    s = new_surface(w, h)
    ctx = cairo.Context(s)
    paint_lit_guide(ctx, 0, w, 0, L.CARD_BAR_HALF)
    return s


def draw_list():
    """The MIDI notes list's smoked glass: three entries of 80 units, the first 16 below the top."""
    x, y, w, h = L.CARD_LIST
    return glass_pane(w, h, rgb(0x1D2833), rgb(0x0C1117), len(L.CARD_LIST_ENTRIES), seed_for("xplist"),
                      top_shadow=True)


def draw_formant_list():
    """The formant list's smoked glass: two entries, shaded as the MIDI notes list."""
    x, y, w, h = L.CARD_FORMANT_LIST
    return glass_pane(w, h, rgb(0x1D2833), rgb(0x0C1117), len(L.CARD_FORMANT_ENTRIES), seed_for("xpformantlist"),
                      top_shadow=True)


def draw_tag(F, lit):
    """The header tag: a glass capsule with a light and "EXPRESSION"; lit, the light is on and
    the rim and face take its glow."""
    x, y, w, h = L.HEADER_TAG
    s = new_surface(w, h)
    ctx = cairo.Context(s)
    r = (h - 8) / 2
    if lit:
        paint_soft(ctx, w, h, pad_path(4, 4, w - 8, h - 8, r), rgb(ACCENT, 0.45), 2.5)
    ctx.new_path()
    rounded_rect(ctx, 4, 4, w - 8, h - 8, r)
    ctx.set_source(vertical_gradient(4, h - 4, [(0, rgb(0x1A232C, 0.95)), (1, rgb(0x070A0D, 0.95))]))
    ctx.fill()
    ctx.save()
    rounded_rect(ctx, 4, 4, w - 8, h - 8, r)
    ctx.clip()
    ctx.set_source(vertical_gradient(4, h / 2, [(0, rgb(0xFFFFFF, 0.07)), (1, rgb(0xFFFFFF, 0))]))
    ctx.rectangle(4, 4, w - 8, h / 2 - 4)
    ctx.fill()
    if lit:
        ctx.set_source(radial(36, h / 2, 120, [(0, rgb(ACCENT, 0.22)), (1, rgb(ACCENT, 0))]))
        ctx.paint()
    ctx.restore()
    ctx.new_path()
    rounded_rect(ctx, 4.75, 4.75, w - 9.5, h - 9.5, r - 0.75)
    ctx.set_source(vertical_gradient(4, h - 4, [(0, rgb(0xFFFFFF, 0.2)), (0.5, rgb(0xFFFFFF, 0.04)),
                                                (1, rgb(ACCENT, 0.45 if lit else 0.12))]))
    ctx.set_line_width(1.5)
    ctx.stroke()
    ctx.new_path()
    rounded_rect(ctx, 3.5, 3.5, w - 7, h - 7, r + 0.5)
    ctx.set_source_rgba(0, 0, 0, 0.7)
    ctx.set_line_width(1)
    ctx.stroke()

    # The light: a white core through the accent when lit, a dark glass bead when not.
    cx, cy = 36, h / 2
    if lit:
        ctx.set_source(radial(cx, cy, 26, [(0, rgb(ACCENT, 0.4)), (1, rgb(ACCENT, 0))]))
        ctx.arc(cx, cy, 26, 0, 2 * math.pi)
        ctx.fill()
        ctx.set_source(radial(cx, cy, 11, [(0, rgb(0xFFFFFF)), (0.35, rgb(ACCENT, 0.95)), (1, rgb(ACCENT, 0))]))
    else:
        ctx.set_source(radial(cx, cy, 9, [(0, rgb(ACCENT, 0.35)), (0.6, rgb(0x0B1A22, 0.9)), (1, rgb(0x000000, 0.0))]))
    ctx.arc(cx, cy, 11, 0, 2 * math.pi)
    ctx.fill()

    # The word, pressed into the glass as the header's other small texts are.
    base = F.semibold.baseline_for_centre(cy, 29)
    for dy, colour in ((-1.5, rgb(0x000000, 0.5)), (1.5, rgb(0xFFFFFF, 0.12)),
                       (0, rgb(BRIGHT_TEXT) if lit else rgb(PALE_TEXT, 0.75))):
        fill_text(ctx, F.semibold, "EXPRESSION", 29, 64, base + dy, colour, tracking=0.14)
    return s
