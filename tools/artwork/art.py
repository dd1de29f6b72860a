"""Draws every picture of the catalogue for one skin.

Each draw function returns a cairo surface of the picture's exact size. Geometry that must line
up with the editor (key pads, selector windows, the bar's track) is taken from layout.py, so the
pictures, the plate and the preview agree.
"""

import math

import cairo
import numpy as np

import layout as L
from catalogue import (BLACK_KEYS, GLASS_SIZES, KEY_SIZES, NOTE_NAMES, PRESET_MS,
                       SELECTOR_ENTRIES, SELECTOR_TITLES, STRIP_HEIGHT, FACE_HEIGHT, FACE_WIDTHS)
from paint import (ACCENT, ACCENT_LINEAR, BRIGHT_TEXT, PALE_TEXT, add_grain, additive_surface,
                   edge_window, gaussian, horizontal_gradient, mix, new_surface, paint_soft,
                   pixels, radial, rgb, rounded_rect, rounded_rect_distance, seed_for,
                   surface_from_float, as_float, vertical_gradient)

HEADER_BOTTOM = 300

# The bar's track: a capsule in design units, shared by the plate's groove and bar_lit's shape.
TRACK_X0, TRACK_X1 = 1640, 2310
TRACK_CY, TRACK_HALF = 111, 15

# Ticks of the retune scale, in ms; labelled ones carry their number.
SCALE_LABELLED = (100, 50, 25, 10, 5, 0)
SCALE_MINOR = (75, 35, 15, 2)


class Fonts:
    def __init__(self, regular, medium, semibold):
        self.regular, self.medium, self.semibold = regular, medium, semibold


def fill_text(ctx, font, text, size, x, y, colour, align="left", tracking=0.0):
    ctx.new_path()
    font.path(ctx, text, size, x, y, align, tracking)
    ctx.set_source_rgba(*colour)
    ctx.fill()


def text_glow(ctx, w, h, font, text, size, x, y, colour, sigma, align="left", tracking=0.0,
              dy=0.0, spread=0.0):
    paint_soft(ctx, w, h, lambda c: (font.path(c, text, size, x, y, align, tracking), c.fill()),
               colour, sigma, dy=dy, spread=spread)


def pad_path(x, y, w, h, r):
    return lambda c: (rounded_rect(c, x, y, w, h, r), c.fill())


# ----------------------------------------------------------------------------------------------
# Plate

def draw_plate(P, F, width, height):
    s = new_surface(width, height)
    ctx = cairo.Context(s)
    dark = P["dark"]

    # Body: a soft top-lit gradient with a broad highlight behind the keys.
    ctx.set_source(vertical_gradient(0, height, [(0, P["body_top"]), (1, P["body_bottom"])]))
    ctx.paint()
    g = cairo.RadialGradient(1200, 700, 0, 1200, 700, 1500)
    g.add_color_stop_rgba(0, *P["body_glow"])
    g.add_color_stop_rgba(1, *P["body_glow"][:3], 0)
    ctx.save()
    ctx.scale(1, 0.6)
    ctx.translate(0, 700 / 0.6 - 700)
    ctx.set_source(g)
    ctx.paint()
    ctx.restore()

    draw_header(ctx, P, F, width)
    for j in range(3):
        draw_selector_housing(ctx, P, F, j)
    draw_tray(ctx, P, height)
    if not dark:
        draw_strip_caption(ctx, P, F)
    draw_grip(ctx, P, width, height)

    add_grain(s, 0.9 if dark else 0.7, seed_for("plate%d" % dark))
    return s


def draw_header(ctx, P, F, width):
    dark = P["dark"]
    # Shadow of the band on the body below it.
    ctx.set_source(vertical_gradient(HEADER_BOTTOM, HEADER_BOTTOM + 70,
                                     [(0, P["header_shadow"]), (1, P["header_shadow"][:3] + (0,))]))
    ctx.rectangle(0, HEADER_BOTTOM, width, 70)
    ctx.fill()

    ctx.set_source(vertical_gradient(0, HEADER_BOTTOM, [(0, P["header_top"]), (1, P["header_bottom"])]))
    ctx.rectangle(0, 0, width, HEADER_BOTTOM)
    ctx.fill()

    # A faint glass reflection across the band and a slightly lit top edge.
    ctx.save()
    ctx.rectangle(0, 0, width, HEADER_BOTTOM)
    ctx.clip()
    sheen = cairo.LinearGradient(0, 0, 0, HEADER_BOTTOM)
    sheen.add_color_stop_rgba(0, 1, 1, 1, 0.045)
    sheen.add_color_stop_rgba(0.45, 1, 1, 1, 0.012)
    sheen.add_color_stop_rgba(0.46, 1, 1, 1, 0.0)
    sheen.add_color_stop_rgba(1, 1, 1, 1, 0.0)
    ctx.set_source(sheen)
    ctx.paint()
    ctx.restore()

    # Edge between band and body: a bright lip on the light skin, an accent hairline on the dark.
    ctx.set_source_rgba(*P["header_edge"])
    ctx.rectangle(0, HEADER_BOTTOM, width, 2)
    ctx.fill()
    ctx.set_source_rgba(0, 0, 0, 0.6)
    ctx.rectangle(0, HEADER_BOTTOM - 2, width, 2)
    ctx.fill()

    draw_wordmark(ctx, F, width)
    draw_bar_track(ctx, P, F)


def draw_wordmark(ctx, F, width):
    x, baseline = 128, 186
    text_glow(ctx, width, HEADER_BOTTOM, F.semibold, "velor", 112, x, baseline, rgb(ACCENT, 0.55), 16,
              tracking=-0.02)
    ctx.new_path()
    F.semibold.path(ctx, "velor", 112, x, baseline, tracking=-0.02)
    ctx.set_source(vertical_gradient(baseline - 85, baseline, [(0, rgb(0xE9FAFF)), (1, rgb(0x9ED9F0))]))
    ctx.fill()
    fill_text(ctx, F.medium, "PITCH CORRECTION", 21, x + 4, baseline + 46, rgb(PALE_TEXT, 0.5),
              tracking=0.32)
    # A small info mark tells that the name opens the info panel.
    cx, cy = x + F.semibold.width("velor", 112, -0.02) + 26, baseline - 70
    ctx.new_path()
    ctx.arc(cx, cy, 15, 0, 2 * math.pi)
    ctx.set_line_width(2.5)
    ctx.set_source_rgba(*rgb(PALE_TEXT, 0.45))
    ctx.stroke()
    fill_text(ctx, F.semibold, "i", 20, cx, cy + 7.5, rgb(PALE_TEXT, 0.6), align="centre")


def draw_bar_track(ctx, P, F):
    # Groove: a recessed capsule with a thin lit rim below it.
    x0, x1, cy, half = TRACK_X0, TRACK_X1, TRACK_CY, TRACK_HALF
    bezel = 7
    paint_soft(ctx, 2400, HEADER_BOTTOM,
               pad_path(x0 - bezel, cy - half - bezel + 2, x1 - x0 + 2 * bezel, 2 * (half + bezel),
                        half + bezel), rgb(0xFFFFFF, 0.07), 2.5)
    draw_groove(ctx, x0, x1, cy, half, rgb(0x000000, 0.75), rgb(0x1A232C, 0.9))

    # Scale: ticks just below the track, numbers under them, title above.
    for ms in SCALE_LABELLED + SCALE_MINOR:
        x = L.BAR_MIN_X + L.BAR_TRAVEL * (1.0 - math.sqrt(ms / 100.0))
        major = ms in SCALE_LABELLED
        ctx.set_source_rgba(*rgb(PALE_TEXT, 0.42 if major else 0.22))
        ctx.rectangle(x - 1.25, cy + half + bezel + 6, 2.5, 11 if major else 7)
        ctx.fill()
        if major:
            fill_text(ctx, F.medium, str(ms), 22, x, 172, rgb(PALE_TEXT, 0.5), align="centre")
    fill_text(ctx, F.medium, "RETUNE SPEED", 21, x0, 62, rgb(PALE_TEXT, 0.5), tracking=0.32)
    fill_text(ctx, F.medium, "ms", 21, x1, 62, rgb(PALE_TEXT, 0.35), align="right", tracking=0.1)


def draw_groove(ctx, x0, x1, cy, half, bezel_top, bezel_bottom, bezel=7):
    """A recessed capsule from x0 to x1 around the line cy, its bezel shaded from bezel_top to
    bezel_bottom, with the unlit light guide: a faint line along its middle."""
    ctx.new_path()
    rounded_rect(ctx, x0 - bezel, cy - half - bezel, x1 - x0 + 2 * bezel, 2 * (half + bezel), half + bezel)
    ctx.set_source(vertical_gradient(cy - half - bezel, cy + half + bezel, [(0, bezel_top), (1, bezel_bottom)]))
    ctx.fill()
    ctx.new_path()
    rounded_rect(ctx, x0, cy - half, x1 - x0, 2 * half, half)
    ctx.set_source(vertical_gradient(cy - half, cy + half, [(0, rgb(0x020304)), (1, rgb(0x0A1117))]))
    ctx.fill()
    ctx.set_source(horizontal_gradient(x0, x1, [(0, rgb(ACCENT, 0.05)), (1, rgb(ACCENT, 0.12))]))
    ctx.rectangle(x0 + half, cy - 3, x1 - x0 - 2 * half, 3)
    ctx.fill()


def draw_window_glass(ctx, P, wx, wy, ww, wh, r):
    """A value window of dark glass: its fill, an inner shadow at its top edge, a reflection in
    its upper half and a dark outline."""
    ctx.new_path()
    rounded_rect(ctx, wx, wy, ww, wh, r)
    ctx.set_source(vertical_gradient(wy, wy + wh, [(0, P["window_top"]), (1, P["window_bottom"])]))
    ctx.fill()
    ctx.save()
    rounded_rect(ctx, wx, wy, ww, wh, r)
    ctx.clip()
    ctx.set_source(vertical_gradient(wy, wy + 16, [(0, rgb(0x000000, 0.55)), (1, rgb(0x000000, 0))]))
    ctx.paint()
    ctx.set_source(vertical_gradient(wy, wy + wh * 0.5,
                                     [(0, rgb(0xFFFFFF, 0.0)), (0.3, rgb(0xFFFFFF, 0.05)),
                                      (1, rgb(0xFFFFFF, 0.0))]))
    ctx.rectangle(wx, wy, ww, wh * 0.5)
    ctx.fill()
    ctx.restore()
    ctx.new_path()
    rounded_rect(ctx, wx - 0.75, wy - 0.75, ww + 1.5, wh + 1.5, r + 0.75)
    ctx.set_source_rgba(0, 0, 0, 0.5 if P["dark"] else 0.35)
    ctx.set_line_width(1.5)
    ctx.stroke()


def draw_chevron(ctx, cx, cy, wy, wh):
    """A drop-down chevron centred on cx, cy in a window from wy, wh high, with the hairline
    that separates it from the value."""
    ctx.new_path()
    ctx.move_to(cx - 13, cy - 6)
    ctx.line_to(cx, cy + 7)
    ctx.line_to(cx + 13, cy - 6)
    ctx.set_line_width(4)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    ctx.set_source_rgba(*rgb(PALE_TEXT, 0.55))
    ctx.stroke()
    ctx.set_source(vertical_gradient(wy + 20, wy + wh - 20,
                                     [(0, rgb(0xFFFFFF, 0)), (0.5, rgb(0xFFFFFF, 0.08)),
                                      (1, rgb(0xFFFFFF, 0))]))
    ctx.rectangle(cx - 40, wy + 20, 1.5, wh - 40)
    ctx.fill()


def selector_window(j):
    mx, my, mw, mh = L.ANCHORS[j]
    return (mx + 26, my + 12, mw - 58, mh - 20)


def draw_selector_housing(ctx, P, F, j):
    mx, my, mw, mh = L.ANCHORS[j]
    r = L.ANCHOR_RADIUS
    paint_soft(ctx, 2400, 700, pad_path(mx, my, mw, mh, r), P["frame_shadow"], 9, dy=6)
    ctx.new_path()
    rounded_rect(ctx, mx, my, mw, mh, r)
    ctx.set_source(vertical_gradient(my, my + mh, [(0, P["frame_top"]), (1, P["frame_bottom"])]))
    ctx.fill_preserve()
    ctx.set_source_rgba(*P["frame_line"])
    ctx.set_line_width(1.5)
    ctx.stroke()

    wx, wy, ww, wh = selector_window(j)
    draw_window_glass(ctx, P, wx, wy, ww, wh, 18)
    # Drop-down chevron at the right end of the window.
    fx, fy, fw, fh = L.face_rect(j, P["dark"])
    draw_chevron(ctx, wx + ww - 52, fy + fh / 2, wy, wh)

    fill_text(ctx, F.semibold, SELECTOR_TITLES[j], 22, mx + 30, my - 22, P["caption"], tracking=0.3)


TRAY = (100, 632, 2206, 810)


def draw_tray(ctx, P, height):
    x, y, w, h = TRAY
    r = 46
    ctx.new_path()
    rounded_rect(ctx, x, y, w, h, r)
    ctx.set_source(vertical_gradient(y, y + h, [(0, P["tray_top"]), (1, P["tray_bottom"])]))
    ctx.fill()
    # Recessed look: inner shadow along the top and a lit lip along the bottom.
    ctx.save()
    rounded_rect(ctx, x, y, w, h, r)
    ctx.clip()
    ring = lambda c: (c.rectangle(x - 60, y - 60, w + 120, h + 120), rounded_rect(c, x, y, w, h, r),
                      c.set_fill_rule(cairo.FILL_RULE_EVEN_ODD), c.fill())
    paint_soft(ctx, 2400, height, ring, P["tray_inner_shadow"], 10, dy=6)
    ctx.restore()
    ctx.new_path()
    rounded_rect(ctx, x + 0.75, y + 0.75, w - 1.5, h - 1.5, r)
    ctx.set_source(vertical_gradient(y, y + h, [(0, rgb(0x000000, 0.0)), (0.85, rgb(0x000000, 0.0)),
                                                 (1, P["tray_rim"])]))
    ctx.set_line_width(1.5)
    ctx.stroke()

    # Key beds: each key sits in its own shallow cut-out.
    for i, (hx, hy, hw, hh) in enumerate(L.KEY_HIT):
        radius = 30 if i in BLACK_KEYS else 34
        bx, by, bw, bh = hx - 5, hy - 5, hw + 10, hh + 10
        ctx.new_path()
        rounded_rect(ctx, bx, by, bw, bh, radius)
        ctx.set_source_rgba(*P["bed"])
        ctx.fill()
        ctx.save()
        rounded_rect(ctx, bx, by, bw, bh, radius)
        ctx.clip()
        ring = lambda c, bx=bx, by=by, bw=bw, bh=bh, radius=radius: (
            c.rectangle(bx - 40, by - 40, bw + 80, bh + 80), rounded_rect(c, bx, by, bw, bh, radius),
            c.set_fill_rule(cairo.FILL_RULE_EVEN_ODD), c.fill())
        paint_soft(ctx, 2400, height, ring, P["bed_shadow"], 5, dy=3)
        ctx.restore()


def draw_strip_caption(ctx, P, F):
    sx, sy, sw, sh = L.strip_rect(False)
    y = 1585
    fill_text(ctx, F.semibold, "RETUNE PRESETS", 22, 1200, y, P["caption"], align="centre", tracking=0.3)
    half = F.semibold.width("RETUNE PRESETS", 22, 0.3) / 2
    for side in (-1, 1):
        x0 = 1200 + side * (half + 30)
        x1 = 1200 + side * 830
        ctx.set_source(horizontal_gradient(x0, x1, [(0, P["caption"][:3] + (0.45,)),
                                                    (1, P["caption"][:3] + (0.0,))]))
        ctx.rectangle(min(x0, x1), y - 9, abs(x1 - x0), 1.5)
        ctx.fill()


def draw_grip(ctx, P, width, height):
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.set_line_width(3)
    ctx.set_source_rgba(*P["grip"])
    for d in (26, 44, 62):
        ctx.move_to(width - 16, height - 16 - d)
        ctx.line_to(width - 16 - d, height - 16)
        ctx.stroke()


# ----------------------------------------------------------------------------------------------
# Keys

def key_pad(i):
    ix, iy, _, _ = L.KEY_IMAGE[i]
    hx, hy, hw, hh = L.KEY_HIT[i]
    return hx - ix, hy - iy, hw, hh


def draw_key(P, F, i, state):
    w, h = KEY_SIZES[i]
    black = i in BLACK_KEYS
    kind = "black" if black else "white"
    s = new_surface(w, h)
    ctx = cairo.Context(s)
    px, py, pw, ph = key_pad(i)
    # The pad sits one unit inside its hit rectangle so its anti-aliased edge stays inside it.
    px, py, pw, ph = px + 1, py + 1, pw - 2, ph - 2
    r = 24 if black else 28
    shape = pad_path(px, py, pw, ph, r)
    lit = state != "off"

    if state == "act":
        paint_soft(ctx, w, h, shape, P["act_glow"], 7 if black else 9, spread=2)
    if lit:
        paint_soft(ctx, w, h, shape, P["key_shadow"], 6, dy=6)
    else:
        paint_soft(ctx, w, h, shape, P["key_shadow_off"], 3, dy=2.5)

    face = P[kind + ("_face" if state == "on" else "_face_" + state)]
    ctx.new_path()
    rounded_rect(ctx, px, py, pw, ph, r)
    ctx.set_source(vertical_gradient(py, py + ph, [(0, face[0]), (1, face[1])]))
    ctx.fill()

    ctx.save()
    rounded_rect(ctx, px, py, pw, ph, r)
    ctx.clip()
    if state == "act":
        # Lit from within: accent light rising from the lower part of the pad.
        ctx.save()
        ctx.translate(px + pw / 2, py + ph * 0.78)
        ctx.scale(pw * 0.75, ph * 0.62)
        g = cairo.RadialGradient(0, 0, 0, 0, 0, 1)
        strength = 0.55 if P["dark"] else 0.42
        g.add_color_stop_rgba(0, *rgb(ACCENT, strength))
        g.add_color_stop_rgba(1, *rgb(ACCENT, 0))
        ctx.set_source(g)
        ctx.paint()
        ctx.restore()
    # Soft top light on the face, stronger on raised keys.
    ctx.set_source(vertical_gradient(py, py + ph * 0.45,
                                     [(0, rgb(0xFFFFFF, 0.10 if lit else 0.04)), (1, rgb(0xFFFFFF, 0))]))
    ctx.paint()
    ctx.restore()

    # Bevel: a bright inner top edge and a darker inner bottom edge.
    ctx.save()
    rounded_rect(ctx, px, py, pw, ph, r)
    ctx.clip()
    ctx.new_path()
    rounded_rect(ctx, px + 1.5, py + 1.5, pw - 3, ph - 3, r - 1.5)
    ctx.set_source(vertical_gradient(py, py + ph, [(0, P[kind + "_bevel"]), (0.25, rgb(0xFFFFFF, 0)),
                                                   (0.8, rgb(0x000000, 0)),
                                                   (1, rgb(0x000000, 0.18 if lit else 0.1))]))
    ctx.set_line_width(3)
    ctx.stroke()
    ctx.restore()

    ctx.new_path()
    rounded_rect(ctx, px + 0.5, py + 0.5, pw - 1, ph - 1, r - 0.5)
    if state == "act":
        ctx.set_source_rgba(*rgb(ACCENT, 0.9))
        ctx.set_line_width(2.5)
    else:
        ctx.set_source_rgba(*P[kind + "_border"])
        ctx.set_line_width(1.5)
    ctx.stroke()

    draw_key_led(ctx, P, w, h, px + pw / 2, py + 34, black, state)

    label = NOTE_NAMES[i]
    size = 44 if black else 48
    baseline = py + ph - 44
    colour = P[kind + "_label" + ("" if state == "on" else "_" + state)]
    if state == "act":
        text_glow(ctx, w, h, F.semibold, label, size, px + pw / 2, baseline, rgb(ACCENT, 0.9), 6,
                  align="centre")
    fill_text(ctx, F.semibold, label, size, px + pw / 2, baseline, colour, align="centre")
    return s


def draw_key_led(ctx, P, w, h, cx, cy, black, state):
    lw, lh = 58, 10
    x, y = cx - lw / 2, cy - lh / 2
    led = pad_path(x, y, lw, lh, lh / 2)
    if state == "off":
        ctx.new_path()
        rounded_rect(ctx, x, y, lw, lh, lh / 2)
        ctx.set_source_rgba(*P["led_off_black" if black else "led_off"])
        ctx.fill()
        ctx.new_path()
        rounded_rect(ctx, x, y + 1, lw, lh, lh / 2)
        ctx.set_source_rgba(1, 1, 1, 0.06 if P["dark"] else 0.5)
        ctx.set_line_width(1)
        ctx.stroke()
        return
    act = state == "act"
    paint_soft(ctx, w, h, led, rgb(ACCENT, 0.9 if act else 0.65), 9 if act else 6, spread=2)
    ctx.new_path()
    rounded_rect(ctx, x, y, lw, lh, lh / 2)
    ctx.set_source(vertical_gradient(y, y + lh, [(0, rgb(0xE6FBFF if act else 0x8FDDF8)),
                                                 (1, rgb(0x7FD6F5 if act else ACCENT))]))
    ctx.fill()
    if act:
        ctx.new_path()
        rounded_rect(ctx, x + 6, y + 2.5, lw - 12, 3.5, 1.75)
        ctx.set_source_rgba(1, 1, 1, 0.95)
        ctx.fill()


def draw_halo(P):
    w, h = 574, 642
    ys, xs = np.mgrid[0:h, 0:w].astype(np.float64) + 0.5
    # The halo is centred on the black key's pad (239 x 301, centre 287, 321).
    d = rounded_rect_distance(xs, ys, 287 - 239 / 2, 321 - 301 / 2, 239, 301, 24)
    k = P["halo_strength"]
    outside = np.maximum(d, 0)
    # Gaussian tails: on the dark skin even a trace of light at the picture's border would show
    # as the edge of a rectangle, so the light is gone well before it.
    light = k * (0.17 * np.exp(-outside / 16.0) + 0.08 * np.exp(-(outside / 55.0) ** 2))
    # Inside the pad only a little light is added, more near its rim.
    light = np.where(d < 0, k * (0.05 + 0.20 * np.exp(d / 10.0)), light)
    light *= edge_window(w, h, 30)
    tint = ACCENT_LINEAR * 0.85 + np.array([0.1, 0.1, 0.1]) * 0.15
    return additive_surface(light[..., None] * tint[None, None, :], seed_for("halo%d" % P["dark"]))


# ----------------------------------------------------------------------------------------------
# Preset strip

def draw_strip(P, F, lit_index):
    dark = P["dark"]
    w, h = 1800, STRIP_HEIGHT[dark]
    s = new_surface(w, h)
    ctx = cairo.Context(s)
    sx, sy, _, _ = L.strip_rect(dark)
    hx, hy, hw, hh = L.preset_hit(0, dark)
    x, y, bw, bh = hx - sx, hy - sy, 3 * hw, hh
    r = 38
    housing = pad_path(x, y, bw, bh, r)
    paint_soft(ctx, w, h, housing, P["key_shadow"], 8, dy=7)
    ctx.new_path()
    rounded_rect(ctx, x, y, bw, bh, r)
    ctx.set_source(vertical_gradient(y, y + bh, [(0, P["strip_face"][0]), (1, P["strip_face"][1])]))
    ctx.fill()

    for i in range(3):
        segx = x + i * hw
        corners = (i == 0, i == 2, i == 2, i == 0)
        if i == lit_index:
            ctx.save()
            ctx.new_path()
            rounded_rect(ctx, segx, y, hw, bh, r, corners)
            ctx.clip()
            ctx.set_source(vertical_gradient(y, y + bh, [(0, P["strip_lit_face"][0]),
                                                         (1, P["strip_lit_face"][1])]))
            ctx.paint()
            # Pressed in: inner shadow at the top, accent light from below.
            ctx.set_source(vertical_gradient(y, y + 22, [(0, rgb(0x000000, 0.25 if dark else 0.12)),
                                                         (1, rgb(0x000000, 0))]))
            ctx.paint()
            ctx.save()
            ctx.translate(segx + hw / 2, y + bh)
            ctx.scale(hw * 0.6, bh * 0.9)
            g = cairo.RadialGradient(0, 0, 0, 0, 0, 1)
            g.add_color_stop_rgba(0, *rgb(ACCENT, 0.55 if dark else 0.35))
            g.add_color_stop_rgba(1, *rgb(ACCENT, 0))
            ctx.set_source(g)
            ctx.paint()
            ctx.restore()
            ctx.restore()
        else:
            ctx.save()
            ctx.new_path()
            rounded_rect(ctx, segx, y, hw, bh, r, corners)
            ctx.clip()
            ctx.set_source(vertical_gradient(y, y + bh * 0.5, [(0, rgb(0xFFFFFF, 0.08 if dark else 0.7)),
                                                               (1, rgb(0xFFFFFF, 0))]))
            ctx.rectangle(segx, y, hw, 3)
            ctx.fill()
            ctx.restore()

        # Label: the value large, its unit smaller, with an indicator dot before them.
        ms = PRESET_MS[i]
        number, unit = str(ms), "ms"
        nsize, usize = 50, 32
        gap = 10
        total = F.semibold.width(number, nsize) + gap + F.medium.width(unit, usize)
        cx, cy = segx + hw / 2 + 16, y + bh / 2
        left = cx - total / 2
        base = F.semibold.baseline_for_centre(cy, nsize)
        lit = i == lit_index
        colour = P["strip_label_lit" if lit else "strip_label"]
        dot_x = left - 30
        if lit:
            paint_soft(ctx, w, h, lambda c: (c.arc(dot_x, cy, 7, 0, 2 * math.pi), c.fill()),
                       rgb(ACCENT, 0.95), 7, spread=2)
            ctx.new_path()
            ctx.arc(dot_x, cy, 7, 0, 2 * math.pi)
            ctx.set_source(radial(dot_x, cy, 7, [(0, rgb(0xFFFFFF)), (0.6, rgb(0xA4E6FB)),
                                                 (1, rgb(ACCENT))]))
            ctx.fill()
            if dark:
                text_glow(ctx, w, h, F.semibold, number, nsize, left, base, rgb(ACCENT, 0.8), 8)
        else:
            ctx.new_path()
            ctx.arc(dot_x, cy, 6, 0, 2 * math.pi)
            ctx.set_source_rgba(*(rgb(0x05080B) if dark else rgb(0xB9C3CB)))
            ctx.fill()
        fill_text(ctx, F.semibold, number, nsize, left, base, colour)
        unit_x = left + F.semibold.width(number, nsize) + gap
        fill_text(ctx, F.medium, unit, usize, unit_x, base, colour[:3] + (colour[3] * 0.75,))

    # Dividers between the segments.
    for i in (1, 2):
        dx = x + i * hw
        ctx.set_source(vertical_gradient(y + 18, y + bh - 18,
                                         [(0, P["strip_divider"][:3] + (0,)), (0.5, P["strip_divider"]),
                                          (1, P["strip_divider"][:3] + (0,))]))
        ctx.rectangle(dx - 1, y + 18, 1.5, bh - 36)
        ctx.fill()
        ctx.set_source(vertical_gradient(y + 18, y + bh - 18,
                                         [(0, rgb(0xFFFFFF, 0)), (0.5, rgb(0xFFFFFF, 0.07 if dark else 0.8)),
                                          (1, rgb(0xFFFFFF, 0))]))
        ctx.rectangle(dx + 0.5, y + 18, 1.5, bh - 36)
        ctx.fill()

    ctx.new_path()
    rounded_rect(ctx, x + 0.75, y + 0.75, bw - 1.5, bh - 1.5, r)
    ctx.set_source_rgba(*P["strip_border"])
    ctx.set_line_width(1.5)
    ctx.stroke()
    ctx.new_path()
    rounded_rect(ctx, x + 2.25, y + 2.25, bw - 4.5, bh - 4.5, r - 1.5)
    ctx.set_source(vertical_gradient(y, y + bh, [(0, rgb(0xFFFFFF, 0.1 if dark else 0.9)),
                                                 (0.3, rgb(0xFFFFFF, 0))]))
    ctx.set_line_width(1.5)
    ctx.stroke()
    return s


# ----------------------------------------------------------------------------------------------
# Selector faces and glass

def draw_face(P, F, j, entry):
    dark = P["dark"]
    w, h = FACE_WIDTHS[j], FACE_HEIGHT[dark]
    s = new_surface(w, h)
    ctx = cairo.Context(s)
    text = SELECTOR_ENTRIES[j][entry]
    size = 46
    base = F.semibold.baseline_for_centre(h / 2, size)
    text_glow(ctx, w, h, F.semibold, text, size, w / 2, base, rgb(ACCENT, 0.45), 9, align="centre")
    text_glow(ctx, w, h, F.semibold, text, size, w / 2, base, rgb(0x000000, 0.7), 1.5, align="centre",
              dy=2)
    ctx.new_path()
    F.semibold.path(ctx, text, size, w / 2, base, "centre")
    ctx.set_source(vertical_gradient(base - 34, base, [(0, rgb(0xE9FAFF)), (1, rgb(0x9CD9F1))]))
    ctx.fill()
    # The drop-down list stretches the window's rows below the face's lower edge; keep them clear.
    clear_from = (520 - L.face_rect(j, dark)[1]) - 4
    p = pixels(s)
    fade = np.clip((clear_from - np.arange(h)) / 6.0, 0, 1)[:, None, None]
    p[...] = (p * fade).astype(np.uint8)
    s.mark_dirty()
    return s


def draw_glass(P, j):
    w, h = GLASS_SIZES[j]
    return glass_pane(w, h, P["glass_top"], P["glass_bottom"], len(SELECTOR_ENTRIES[j]),
                      seed_for("glass%d%d" % (P["dark"], j)))


def glass_pane(w, h, top, bottom, entries, seed, top_shadow=False):
    """A drop-down list's smoked glass, w x h, shaded from top to bottom, with separators
    between its entries (80 units tall, the first 16 below the top); top_shadow darkens its top
    edge where it slides out from under a box."""
    s = new_surface(w, h)
    ctx = cairo.Context(s)
    ctx.set_source(vertical_gradient(0, h, [(0, top), (1, bottom)]))
    ctx.paint()
    # Smoked glass: a cool tint towards the top, a diagonal reflection, and lit side edges.
    ctx.set_source(radial(w * 0.5, 0, w * 0.9, [(0, rgb(ACCENT, 0.10)), (1, rgb(ACCENT, 0))]))
    ctx.paint()
    sheen = cairo.LinearGradient(0, 0, w * 0.55, h * 0.35 if h > 400 else h)
    sheen.add_color_stop_rgba(0, 1, 1, 1, 0.0)
    sheen.add_color_stop_rgba(0.55, 1, 1, 1, 0.035)
    sheen.add_color_stop_rgba(0.58, 1, 1, 1, 0.012)
    sheen.add_color_stop_rgba(1, 1, 1, 1, 0.0)
    ctx.set_source(sheen)
    ctx.paint()
    for x, a in ((0, 0.12), (w - 2, 0.06)):
        ctx.set_source(vertical_gradient(0, h, [(0, rgb(0xFFFFFF, a)), (1, rgb(0xFFFFFF, a * 0.3))]))
        ctx.rectangle(x, 0, 2, h)
        ctx.fill()
    # Fine separators between the entries.
    for i in range(1, entries):
        y = 16 + 80 * i
        for dy, colour in ((0, rgb(0x000000, 0.28)), (1.5, rgb(0xFFFFFF, 0.045))):
            ctx.set_source(horizontal_gradient(40, w - 40, [(0, colour[:3] + (0,)), (0.2, colour),
                                                            (0.8, colour), (1, colour[:3] + (0,))]))
            ctx.rectangle(40, y - 0.75 + dy, w - 80, 1.5)
            ctx.fill()
    # A lit lower rim.
    ctx.set_source(vertical_gradient(h - 30, h, [(0, rgb(ACCENT, 0)), (1, rgb(ACCENT, 0.12))]))
    ctx.rectangle(0, h - 30, w, 30)
    ctx.fill()
    if top_shadow:
        ctx.set_source(vertical_gradient(0, 14, [(0, rgb(0x000000, 0.5)), (1, rgb(0x000000, 0))]))
        ctx.rectangle(0, 0, w, 14)
        ctx.fill()
    add_grain(s, 1.2, seed)
    return s


# ----------------------------------------------------------------------------------------------
# Light bar

LIT_TOP = L.BAR_LIT[1]


def bar_shape_alpha(w, h, x_offset, y_offset, supersample=4):
    """Anti-aliased capsule of the track in a w x h picture placed at (x_offset, y_offset)."""
    s = mask_surface(w, h, lambda c: (rounded_rect(c, TRACK_X0 - x_offset, TRACK_CY - TRACK_HALF - y_offset,
                                                   TRACK_X1 - TRACK_X0, 2 * TRACK_HALF, TRACK_HALF),
                                      c.fill()))
    return as_float(s)[..., 3]


def mask_surface(w, h, draw):
    s = new_surface(w, h)
    ctx = cairo.Context(s)
    ctx.set_source_rgba(1, 1, 1, 1)
    draw(ctx)
    return s


def draw_bar_lit(P):
    w, h = 850, 62
    s = new_surface(w, h)
    ctx = cairo.Context(s)
    top = TRACK_CY - TRACK_HALF - LIT_TOP
    x0, x1 = TRACK_X0 - 1530, TRACK_X1 - 1530
    paint_lit_guide(ctx, x0, x1, top, TRACK_HALF)
    return s


def paint_lit_guide(ctx, x0, x1, top, half):
    """A lit light guide, a capsule from x0 to x1 and top, half high on each side of its middle:
    a bright upper core, a deeper accent below, fainter towards its start."""
    rounded_rect(ctx, x0, top, x1 - x0, 2 * half, half)
    ctx.clip()
    ctx.set_source(vertical_gradient(top, top + 2 * half,
                                     [(0, rgb(0x5CCBF2)), (0.3, rgb(0x9BE3FA)), (0.5, rgb(0x5CC8F0)),
                                      (0.8, rgb(ACCENT)), (1, rgb(0x1E86B8))]))
    ctx.paint()
    ctx.set_source(horizontal_gradient(x0, x1, [(0, rgb(0x0A2A3A, 0.55)), (0.35, rgb(0x0A2A3A, 0.15)),
                                                (1, rgb(0x0A2A3A, 0))]))
    ctx.paint()
    ctx.set_source(vertical_gradient(top, top + 5, [(0, rgb(0xFFFFFF, 0.35)), (1, rgb(0xFFFFFF, 0))]))
    ctx.paint()


def draw_bar_cap(P):
    w, h = 66, 62
    s = new_surface(w, h)
    ctx = cairo.Context(s)
    top = TRACK_CY - TRACK_HALF - LIT_TOP
    # The cap covers the lit part's cut at column 30 and rounds the bar off at column 60 (the bar
    # end); the editor shows it only inside the track.
    end = 61.0
    ctx.new_path()
    rounded_rect(ctx, -40, top, end + 40, 2 * TRACK_HALF, TRACK_HALF, (False, True, True, False))
    ctx.clip()
    ctx.push_group()
    ctx.set_source(horizontal_gradient(0, end, [(0, rgb(0x8ADCF8)), (0.45, rgb(0xA8E7FB)),
                                                (0.8, rgb(0xE2F8FF)), (1, rgb(0xFFFFFF))]))
    ctx.paint()
    ctx.set_source(vertical_gradient(top, top + 2 * TRACK_HALF,
                                     [(0, rgb(0xFFFFFF, 0.25)), (0.4, rgb(0xFFFFFF, 0.0)),
                                      (1, rgb(0x1E86B8, 0.25))]))
    ctx.paint()
    ctx.pop_group_to_source()
    # Fades in over the lit part so the cap has no visible start.
    ctx.mask(horizontal_gradient(0, 26, [(0, rgb(0, 0.0)), (1, rgb(0, 1.0))]))
    return s


def draw_bar_glow(P):
    w, h = 850, 260
    ys, xs = np.mgrid[0:h, 0:w].astype(np.float64) + 0.5
    d = rounded_rect_distance(xs, ys, TRACK_X0 - 1530, TRACK_CY - TRACK_HALF, TRACK_X1 - TRACK_X0,
                              2 * TRACK_HALF, TRACK_HALF)
    outside = np.maximum(d, 0)
    k = 1.1 if P["dark"] else 1.0
    light = k * (0.22 * np.exp(-outside / 9.0) + 0.08 * np.exp(-outside / 34.0))
    light = np.where(d < 0, k * 0.12, light)
    # Light builds up along the bar: dimmer at the slow end.
    ramp = np.clip((xs - 40) / 520.0, 0, 1)
    light *= 0.45 + 0.55 * ramp
    light *= edge_window(w, h, 40)
    return additive_surface(light[..., None] * ACCENT_LINEAR[None, None, :], seed_for("glow%d" % P["dark"]))


def draw_bar_bloom(P):
    w, h = 300, 260
    ys, xs = np.mgrid[0:h, 0:w].astype(np.float64) + 0.5
    cx, cy = 150.0, TRACK_CY
    dx, dy = xs - cx, ys - cy
    k = 1.15 if P["dark"] else 1.0
    core = 0.55 * np.exp(-(dx * dx + dy * dy) / (2 * 13.0 ** 2))
    wide = 0.16 * np.exp(-(dx * dx + dy * dy) / (2 * 30.0 ** 2))
    streak = 0.22 * np.exp(-(dx * dx) / (2 * 36.0 ** 2) - (dy * dy) / (2 * 4.0 ** 2))
    # The editor clips the bar's light at x 2380, 86 units right of the fastest bar end, and at
    # x 1530 on the left: the burst must be gone within 84 units of the end or its cut shows.
    reach = 84.0
    t = np.clip(1.0 - np.abs(dx) / reach, 0, 1)
    window = t * t * (3 - 2 * t) * edge_window(w, h, 45)
    light = k * (core + wide + streak) * window
    white = np.array([1.0, 1.0, 1.0])
    tint = ACCENT_LINEAR[None, None, :] * light[..., None] + white * (k * core * 0.35 * window)[..., None]
    return additive_surface(tint, seed_for("bloom%d" % P["dark"]))


def draw_bar_spill(P):
    w, h = 300, 260
    ys, xs = np.mgrid[0:h, 0:w].astype(np.float64) + 0.5
    dx = xs - 150.0
    # Inside the track: a hot spot at the end, light running back along the lit part and a short
    # leak forward into the unlit guide.
    along = np.where(dx < 0, 0.5 * np.exp(dx / 45.0), 0.55 * np.exp(-dx / 20.0))
    dy = ys - TRACK_CY
    across = np.exp(-(dy * dy) / (2 * 14.0 ** 2))
    light = along * across * edge_window(w, h, 30)
    white = np.array([1.0, 1.0, 1.0])
    hot = np.exp(-(dx * dx) / (2 * 12.0 ** 2)) * across * 0.4
    tint = ACCENT_LINEAR[None, None, :] * light[..., None] + white * hot[..., None] * edge_window(w, h, 30)[..., None]
    return additive_surface(tint, seed_for("spill%d" % P["dark"]))


# ----------------------------------------------------------------------------------------------
# Info panel pictures (shared by both skins)

def draw_slab(F):
    w, h = 719, 169
    s = new_surface(w, h)
    ctx = cairo.Context(s)
    x, y, cw, ch, r = 5, 5, w - 10, h - 10, 34
    ctx.new_path()
    rounded_rect(ctx, x, y, cw, ch, r)
    ctx.set_source(vertical_gradient(y, y + ch, [(0, rgb(0x1B242D)), (1, rgb(0x0F151B))]))
    ctx.fill()
    ctx.save()
    rounded_rect(ctx, x, y, cw, ch, r)
    ctx.clip()
    ctx.set_source(vertical_gradient(y, y + 40, [(0, rgb(0xFFFFFF, 0.06)), (1, rgb(0xFFFFFF, 0))]))
    ctx.paint()
    ctx.set_source(vertical_gradient(y + ch - 44, y + ch, [(0, rgb(ACCENT, 0)), (1, rgb(ACCENT, 0.07))]))
    ctx.paint()
    ctx.restore()
    # Rim: lit along the top, fading down the sides, with a dark outer line.
    ctx.new_path()
    rounded_rect(ctx, x + 1.5, y + 1.5, cw - 3, ch - 3, r - 1.5)
    ctx.set_source(vertical_gradient(y, y + ch, [(0, rgb(0xFFFFFF, 0.2)), (0.3, rgb(0xFFFFFF, 0.05)),
                                                 (0.7, rgb(0xFFFFFF, 0.03)), (1, rgb(ACCENT, 0.25))]))
    ctx.set_line_width(2)
    ctx.stroke()
    ctx.new_path()
    rounded_rect(ctx, x + 0.5, y + 0.5, cw - 1, ch - 1, r - 0.5)
    ctx.set_source_rgba(0, 0, 0, 0.8)
    ctx.set_line_width(1)
    ctx.stroke()
    return s


def draw_button(F, lit):
    w, h = 224, 158
    s = new_surface(w, h)
    ctx = cairo.Context(s)
    ox, oy, ow, oh, r = 5, 5, 214, 148, 30
    if lit:
        paint_soft(ctx, w, h, pad_path(ox, oy, ow, oh, r), rgb(ACCENT, 0.6), 3)
    ctx.new_path()
    rounded_rect(ctx, ox, oy, ow, oh, r)
    ctx.set_source(vertical_gradient(oy, oy + oh, [(0, rgb(0x2C3844)), (1, rgb(0x141B22))]))
    ctx.fill()
    ctx.new_path()
    rounded_rect(ctx, ox + 0.75, oy + 0.75, ow - 1.5, oh - 1.5, r - 0.75)
    ctx.set_source(vertical_gradient(oy, oy + oh, [(0, rgb(0xFFFFFF, 0.22)), (0.5, rgb(0xFFFFFF, 0.04)),
                                                   (1, rgb(0x000000, 0.5))]))
    ctx.set_line_width(1.5)
    ctx.stroke()
    # The face: the area the button highlights (26 and 13 units inside its bounds).
    fx, fy, fw, fh, fr = ox + 26, oy + 13, ow - 52, oh - 26, 14
    ctx.new_path()
    rounded_rect(ctx, fx, fy, fw, fh, fr)
    if lit:
        ctx.set_source(vertical_gradient(fy, fy + fh, [(0, rgb(0x4CC4EE)), (0.5, rgb(0x2A9FD2)),
                                                       (1, rgb(0x1C7CAE))]))
    else:
        ctx.set_source(vertical_gradient(fy, fy + fh, [(0, rgb(0x1A222A)), (1, rgb(0x10161C))]))
    ctx.fill()
    ctx.save()
    rounded_rect(ctx, fx, fy, fw, fh, fr)
    ctx.clip()
    ctx.set_source(vertical_gradient(fy, fy + 12, [(0, rgb(0x000000, 0.0 if lit else 0.45)),
                                                   (1, rgb(0x000000, 0))]))
    ctx.paint()
    if lit:
        ctx.set_source(vertical_gradient(fy, fy + fh * 0.45, [(0, rgb(0xFFFFFF, 0.35)),
                                                              (1, rgb(0xFFFFFF, 0))]))
        ctx.rectangle(fx, fy, fw, fh * 0.45)
        ctx.fill()
    ctx.restore()
    ctx.new_path()
    rounded_rect(ctx, fx - 0.75, fy - 0.75, fw + 1.5, fh + 1.5, fr + 0.75)
    ctx.set_source_rgba(*(rgb(0xB9ECFF, 0.8) if lit else rgb(0x000000, 0.6)))
    ctx.set_line_width(1.5)
    ctx.stroke()
    ctx.new_path()
    rounded_rect(ctx, fx + 0.5, fy + fh - 2, fw - 1, 2, 1)
    ctx.set_source_rgba(1, 1, 1, 0.25 if lit else 0.06)
    ctx.fill()
    return s


# ----------------------------------------------------------------------------------------------
# Application icon (for the desktop's menu; not compiled into the plug-in)

def draw_app_icon(size):
    """The standalone app's icon at size x size pixels: the header band's dark glass as a rounded
    tile, three faint note lines, and a wavering pitch trace that settles onto the middle line in
    the accent colour, which is what the plug-in does to a voice."""
    s = new_surface(size, size)
    ctx = cairo.Context(s)
    k = size / 512.0
    ctx.scale(k, k)
    x, y, w, r = 24, 24, 464, 104

    paint_soft(ctx, 512, 512, pad_path(x, y + 10, w, w, r), rgb(0x000000, 0.45), 14)
    ctx.new_path()
    rounded_rect(ctx, x, y, w, w, r)
    ctx.set_source(vertical_gradient(y, y + w, [(0, rgb(0x222B34)), (1, rgb(0x0D1116))]))
    ctx.fill()

    ctx.save()
    rounded_rect(ctx, x, y, w, w, r)
    ctx.clip()
    ctx.set_source(vertical_gradient(y, y + w * 0.46, [(0, rgb(0xFFFFFF, 0.07)), (1, rgb(0xFFFFFF, 0.0))]))
    ctx.rectangle(x, y, w, w * 0.46)
    ctx.fill()
    ctx.set_source(radial(256, 300, 250, [(0, rgb(ACCENT, 0.13)), (1, rgb(ACCENT, 0.0))]))
    ctx.paint()

    # The allowed notes: the middle line is the one the voice is pulled onto.
    for line_y in (176, 256, 336):
        ctx.new_path()
        ctx.move_to(x + 44, line_y)
        ctx.line_to(x + w - 44, line_y)
        ctx.set_line_width(5)
        ctx.set_source_rgba(*rgb(PALE_TEXT, 0.16))
        ctx.stroke()

    # The pitch: a wide wobble at the left, gliding onto the line by the right.
    def trace(c):
        c.new_path()
        x0, x1 = 70.0, 442.0
        for i in range(241):
            t = i / 240.0
            px = x0 + (x1 - x0) * t
            settle = max(0.0, 1.0 - t / 0.7) ** 1.6
            py = 256 + 62 * settle * math.sin(t * 7.0 * math.pi + 0.6) + 16 * settle
            if i == 0:
                c.move_to(px, py)
            else:
                c.line_to(px, py)
        c.set_line_width(20)
        c.set_line_cap(cairo.LINE_CAP_ROUND)
        c.set_line_join(cairo.LINE_JOIN_ROUND)
        c.stroke()

    paint_soft(ctx, 512, 512, trace, rgb(ACCENT, 0.75), 16)
    trace_gradient = horizontal_gradient(70, 442, [(0, rgb(PALE_TEXT, 0.55)), (0.55, rgb(ACCENT)),
                                                   (1, rgb(BRIGHT_TEXT))])
    ctx.set_source(trace_gradient)
    trace(ctx)
    ctx.restore()

    # Rim: lit along the top, a dark outer line.
    ctx.new_path()
    rounded_rect(ctx, x + 2, y + 2, w - 4, w - 4, r - 2)
    ctx.set_source(vertical_gradient(y, y + w, [(0, rgb(0xFFFFFF, 0.24)), (0.35, rgb(0xFFFFFF, 0.05)),
                                                (1, rgb(ACCENT, 0.3))]))
    ctx.set_line_width(3)
    ctx.stroke()
    ctx.new_path()
    rounded_rect(ctx, x + 0.5, y + 0.5, w - 1, w - 1, r - 0.5)
    ctx.set_source_rgba(0, 0, 0, 0.85)
    ctx.set_line_width(1.5)
    ctx.stroke()
    return s
