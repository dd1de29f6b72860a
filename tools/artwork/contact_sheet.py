#!/usr/bin/env python3
"""Renders a contact sheet of every generated picture with its name, and previews of each skin
with its pictures laid over the plate as the editor composes them.

    contact_sheet.py --art build/artwork --out build/artwork-review

Writes contact-sheet.png, preview-light.png, preview-dark.png (keys, faces, strip and lit bar
over the plate), preview-light-menu.png, preview-dark-menu.png (an open drop-down list),
preview-light-bar.png, preview-dark-bar.png (the bar at 100, 25, 5 and 0 ms) and
preview-panel.png (the info panel's card and buttons over the dimmed dark editor).
The previews follow the editor's blend rules: source-over for pictures, linear-light add for
the halo and the bar's light.
"""

import argparse
import math
import os
import sys

# The build runs this from the source tree; keep the tree free of bytecode caches.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import cairo  # noqa: E402
import numpy as np  # noqa: E402

import layout as L  # noqa: E402
from catalogue import (BLACK_KEYS, FONT_FILES, SELECTOR_ENTRIES, all_pictures,  # noqa: E402
                       shared_pictures, skin_pictures)
from paint import (ACCENT, Font, new_surface, pixels, radial, rgb, rounded_rect,  # noqa: E402
                   srgb_to_linear, vertical_gradient)


# ----------------------------------------------------------------------------------------------
# Loading pictures as premultiplied float arrays (R, G, B, A)

def load(art, name):
    s = cairo.ImageSurface.create_from_png(os.path.join(art, name))
    p = pixels(s).astype(np.float32) / 255.0
    out = np.empty_like(p)
    out[..., 0], out[..., 1], out[..., 2], out[..., 3] = p[..., 2], p[..., 1], p[..., 0], p[..., 3]
    if s.get_format() == cairo.FORMAT_RGB24:
        out[..., 3] = 1.0
    return out


def to_surface(img):
    h, w, _ = img.shape
    s = new_surface(w, h)
    p = pixels(s)
    v = np.clip(img * 255.0 + 0.5, 0, 255).astype(np.uint8)
    p[..., 0], p[..., 1], p[..., 2], p[..., 3] = v[..., 2], v[..., 1], v[..., 0], v[..., 3]
    s.mark_dirty()
    return s


def from_surface(s):
    p = pixels(s).astype(np.float32) / 255.0
    out = np.empty_like(p)
    out[..., 0], out[..., 1], out[..., 2], out[..., 3] = p[..., 2], p[..., 1], p[..., 0], p[..., 3]
    return out


TO_LINEAR = srgb_to_linear(np.arange(256) / 255.0)


def encode(v):
    v = np.clip(v, 0.0, 1.0)
    return np.where(v <= 0.0031308, v * 12.92, 1.055 * np.power(v, 1 / 2.4) - 0.055)


def decode(c):
    return TO_LINEAR[np.clip(np.rint(c * 255.0), 0, 255).astype(np.int32)]


def over(dst, src, x, y):
    h, w, _ = src.shape
    region = dst[y:y + h, x:x + w]
    region[...] = src + region * (1.0 - src[..., 3:4])


def add_light(dst, src, x, y, factor=1.0):
    """Linear-light add of an opaque picture's colour, where it has any colour at all."""
    h, w, _ = src.shape
    x0, y0 = max(x, 0), max(y, 0)
    x1, y1 = min(x + w, dst.shape[1]), min(y + h, dst.shape[0])
    if x1 <= x0 or y1 <= y0:
        return
    s = src[y0 - y:y1 - y, x0 - x:x1 - x]
    region = dst[y0:y1, x0:x1]
    lit = np.any(s[..., :3] > 0, axis=2)
    summed = encode(decode(region[..., :3]) + factor * decode(s[..., :3]))
    region[..., :3] = np.where(lit[..., None], summed, region[..., :3])
    region[..., 3] = np.where(lit, 1.0, region[..., 3])


def draw_bar(dst, images, bar_x):
    """The retune bar layer for the whole bar region, as the editor composes it."""
    lit, cap = images["bar_lit"], images["bar_cap"]
    glow, bloom, spill = images["bar_glow"], images["bar_bloom"], images["bar_spill"]
    # Lit part, up to 30 units before the end.
    end = bar_x - 30
    region = dst[80:142, 1530:end]
    src = lit[:, :end - 1530]
    region[...] = src + region * (1.0 - src[..., 3:4])
    # Cap, shown only inside the bar's shape.
    c0, c1 = max(bar_x - 60, 1530), min(bar_x + 6, 2380)
    capsrc = cap[:, c0 - (bar_x - 60):c1 - (bar_x - 60)] * (lit[:, c0 - 1530:c1 - 1530, 3:4] * 255 + 1) / 256
    region = dst[80:142, c0:c1]
    region[...] = capsrc + region * (1.0 - capsrc[..., 3:4])
    # Light: glow left of the end, spill inside the shape and bloom outside it around the end.
    ys, xs = np.mgrid[0:260, 1530:2380]
    g = np.clip((bar_x - xs + 5) / 25.0, 0, 1)
    total = g[..., None] * decode(glow[..., :3])
    near = (xs >= bar_x - 150) & (xs < bar_x + 150)
    shape = np.zeros((260, 850))
    shape[80:142] = lit[..., 3]
    bx = np.clip(xs - bar_x + 150, 0, 299)
    sp = decode(spill[ys, bx, :3])
    bl = decode(bloom[ys, bx, :3])
    total += np.where(near[..., None], shape[..., None] * sp + (1 - shape[..., None]) * bl, 0)
    region = dst[0:260, 1530:2380]
    lit_any = np.any(total > 0, axis=2)
    summed = encode(decode(region[..., :3]) + total)
    region[..., :3] = np.where(lit_any[..., None], summed, region[..., :3])
    region[..., 3] = np.where(lit_any, 1.0, region[..., 3])


# ----------------------------------------------------------------------------------------------
# Previews

PREVIEW_NOTES = {2, 4, 6, 7, 9, 11, 1}   # D major
PREVIEW_ACTIVE = 6                       # the engine aims at F#
PREVIEW_SELECTION = (1, 2, 0)            # Alto/Tenor, D, Major
PREVIEW_PRESET = 1                       # 5 ms


def skin_images(art, dark):
    prefix = "d_" if dark else ""
    get = lambda n: load(art, prefix + n)
    images = {n: get(n + ".png") for n in ("plate", "halo", "bar_lit", "bar_cap", "bar_glow",
                                          "bar_bloom", "bar_spill")}
    images["keys"] = [[get("k%02d_%s.png" % (i, s)) for s in ("off", "on", "act")] for i in range(12)]
    images["strips"] = [get("fx%d.png" % i) for i in range(4)]
    images["faces"] = [[get("m%d_%02d.png" % (j, e)) for e in range(len(SELECTOR_ENTRIES[j]))]
                       for j in range(3)]
    images["glass"] = [get("mgl%d.png" % j) for j in range(3)]
    images["tag"] = load(art, "xp_tag.png")
    return images


def compose(images, dark, bar_ms):
    design = images["plate"].copy()
    for i in range(12):
        state = 0 if i not in PREVIEW_NOTES else (2 if i == PREVIEW_ACTIVE else 1)
        x, y, _, _ = L.KEY_IMAGE[i]
        over(design, images["keys"][i][state], x, y)
    sx, sy, _, _ = L.strip_rect(dark)
    over(design, images["strips"][PREVIEW_PRESET], sx, sy)
    for j in range(3):
        fx, fy, _, _ = L.face_rect(j, dark)
        over(design, images["faces"][j][PREVIEW_SELECTION[j]], fx, fy)
    over(design, images["tag"], L.HEADER_TAG[0], L.HEADER_TAG[1])
    draw_bar(design, images, L.bar_x_for_ms(bar_ms))
    for i in BLACK_KEYS:
        if i in PREVIEW_NOTES:
            add_light(design, images["halo"], L.HALO_X[i], L.HALO_Y, 1.5 if i == PREVIEW_ACTIVE else 1.0)
    return design


def draw_readout(ctx, font, bar_x, ms):
    text = "%d ms" % ms
    cx = min(max(bar_x - 26, 1660), 2250)
    for colour, y in ((rgb(0, 0.55), 174.5), (rgb(0xFFFFFF, 0.16), 177.5), (rgb(0xA4DFF5, 0.95), 176)):
        base = font.baseline_for_centre(y + 28, 48)
        ctx.new_path()
        font.path(ctx, text, 48, cx, base, "centre")
        ctx.set_source_rgba(*colour)
        ctx.fill()


def embossed(ctx, font, text, size, x, y, colour, align="centre", tracking=0.0):
    for c, dy in ((rgb(0, 0.45), -1.5), (rgb(0xFFFFFF, 0.16), 1.5), (colour, 0)):
        ctx.new_path()
        font.path(ctx, text, size, x, y + dy, align, tracking)
        ctx.set_source_rgba(*c)
        ctx.fill()


def draw_open_menu(surface, design_image, images, j, font, dark):
    """An open drop-down list drawn the way the editor draws it, with the second entry hovered."""
    ctx = cairo.Context(surface)
    mx, my, mw, mh = L.ANCHORS[j]
    n = len(SELECTOR_ENTRIES[j])
    list_height = n * 80 + 16 + 24
    src = to_surface(design_image)
    height = design_image.shape[0]

    # Shadow under the drawer.
    shadow = new_surface(2400, height)
    sctx = cairo.Context(shadow)
    rounded_rect(sctx, mx, my + 121, mw, max(mh + list_height - 121, 0), 34)
    sctx.set_source_rgba(0, 0, 0, 0.65)
    sctx.fill()
    from paint import gaussian, as_float
    a = gaussian(as_float(shadow)[..., 3], 46 / 2.0)
    mask = cairo.ImageSurface(cairo.FORMAT_A8, 2400, height)
    view = np.ndarray((height, mask.get_stride()), np.uint8, buffer=mask.get_data())
    view[:, :2400] = np.clip(a * 255, 0, 255).astype(np.uint8)
    mask.mark_dirty()
    ctx.set_source_rgba(0, 0, 0, 1)
    ctx.mask_surface(mask, 0, 22)

    ctx.save()
    rounded_rect(ctx, mx, my, mw, mh + list_height, 34)
    ctx.clip()
    ctx.save()
    ctx.rectangle(mx, my + 121, mw, list_height + 10)
    ctx.clip()
    ctx.translate(mx, my + 121)
    ctx.scale(1, (list_height + 10) / 10.0)
    ctx.set_source_surface(src, -mx, -(my + 121))
    ctx.get_source().set_filter(cairo.FILTER_BILINEAR)
    ctx.paint()
    ctx.restore()
    band_h = min(height, my + mh + 3) - my - 131
    ctx.save()
    ctx.rectangle(mx, my + 131 + list_height, mw, band_h)
    ctx.clip()
    ctx.set_source_surface(src, 0, list_height)
    ctx.paint()
    ctx.restore()
    ctx.restore()

    gx, gy, gw, gh = L.glass_rect(j, n)
    ctx.save()
    rounded_rect(ctx, gx, gy, gw, gh, 22, (False, False, True, True))
    ctx.clip()
    glass = to_surface(images["glass"][j])
    ctx.save()
    ctx.translate(gx, gy)
    ctx.scale(gw / glass.get_width(), gh / glass.get_height())
    ctx.set_source_surface(glass, 0, 0)
    ctx.paint()
    ctx.restore()
    ctx.set_source_rgba(0, 0, 0, 0.45)
    ctx.rectangle(mx + 36, my + 121, mw - 78, 2)
    ctx.fill()
    ctx.set_source_rgba(1, 1, 1, 0.1)
    ctx.rectangle(mx + 36, my + 123, mw - 78, 1.5)
    ctx.fill()
    fx, _, fw, _ = L.face_rect(j, dark)
    fcx = fx + fw / 2
    current = PREVIEW_SELECTION[j]
    for i, label in enumerate(SELECTOR_ENTRIES[j]):
        top = my + 137 + 80 * i
        if i == current:
            cx, cy = mx + 82, my + 177 + 80 * i
            ctx.set_source(radial(cx, cy, 16, [(0, rgb(0xFFFFFF)), (0.35, rgb(ACCENT, 0.95)),
                                               (1, rgb(ACCENT, 0))]))
            ctx.arc(cx, cy, 16, 0, 2 * math.pi)
            ctx.fill()
        embossed(ctx, font, label, 46, fcx, font.baseline_for_centre(top + 40, 46), rgb(0xA4DFF5, 0.92))
    ctx.restore()
    hover = 1
    hx, hy, hw, hh = mx + 42, my + 144 + 80 * hover, max(mw - 90, 0), 66
    g = cairo.LinearGradient(hx, 0, hx + hw, 0)
    for pos, a in ((0, 0.1), (0.5, 0.3), (1, 0.1)):
        g.add_color_stop_rgba(pos, *rgb(ACCENT, a))
    rounded_rect(ctx, hx, hy, hw, hh, 14)
    ctx.set_source(g)
    ctx.fill()
    rounded_rect(ctx, hx, hy, hw, hh, 14)
    ctx.set_source_rgba(*rgb(ACCENT, 0.55))
    ctx.set_line_width(2)
    ctx.stroke()
    embossed(ctx, font, SELECTOR_ENTRIES[j][hover], 46, fcx,
             font.baseline_for_centre(my + 137 + 80 * hover + 40, 46), rgb(0xE6FBFF))


def nine_slice(ctx, img, left, top, right, bottom, dest, scale):
    src = to_surface(img)
    ih, iw = img.shape[:2]
    sx = [0, left, iw - right, iw]
    sy = [0, top, ih - bottom, ih]
    dx0, dy0, dw, dh = dest
    dx = [dx0, dx0 + round(left * scale), dx0 + dw - round(right * scale), dx0 + dw]
    dy = [dy0, dy0 + round(top * scale), dy0 + dh - round(bottom * scale), dy0 + dh]
    for c in range(3):
        for r in range(3):
            sw, sh = sx[c + 1] - sx[c], sy[r + 1] - sy[r]
            tw, th = dx[c + 1] - dx[c], dy[r + 1] - dy[r]
            if tw <= 0 or th <= 0 or sw <= 0 or sh <= 0:
                continue
            ctx.save()
            ctx.rectangle(dx[c], dy[r], tw, th)
            ctx.clip()
            ctx.translate(dx[c], dy[r])
            ctx.scale(tw / sw, th / sh)
            ctx.set_source_surface(src, -sx[c], -sy[r])
            ctx.get_source().set_extend(cairo.EXTEND_PAD)
            ctx.paint()
            ctx.restore()


def draw_panel(surface, art, fonts):
    """The info panel over a dark editor: backdrop, card, title, tags and the Close button."""
    ctx = cairo.Context(surface)
    height = surface.get_height()
    ctx.set_source_rgba(0, 0, 0, 0xB0 / 255.0)
    ctx.paint()
    card_top = (height - 900) // 2
    from paint import paint_soft
    paint_soft(ctx, 2400, height, lambda c: (rounded_rect(c, 430, card_top, 1540, 900, 32), c.fill()),
               rgb(0, 0.7), 35, dy=28)
    nine_slice(ctx, load(art, "sheet_slab.png"), 44, 40, 44, 44, (425, card_top - 5, 1550, 910), 1.0)
    semibold = fonts["semibold"]
    paint_soft(ctx, 2400, height, lambda c: (semibold.path(c, "velor", 132, 526, card_top + 196,
                                                           tracking=-0.03), c.fill()),
               rgb(ACCENT, 0.85 * 0.75), 9 / 0.4 * 0.4 * 2.5)
    ctx.new_path()
    semibold.path(ctx, "velor", 132, 526, card_top + 196, tracking=-0.03)
    ctx.set_source_rgba(*rgb(0xA9E2F6))
    ctx.fill()

    def glow_dot(cx, cy, radius, level):
        if level > 1:
            ctx.set_source(radial(cx, cy, 2.6 * radius, [(0, rgb(ACCENT, 0.35)), (1, rgb(ACCENT, 0))]))
            ctx.arc(cx, cy, 2.6 * radius, 0, 2 * math.pi)
            ctx.fill()
        lv = min(level, 1)
        ctx.set_source(radial(cx, cy, radius, [(0, rgb(0xFFFFFF, lv)), (0.35, rgb(ACCENT, 0.95 * lv)),
                                               (1, rgb(ACCENT, 0))]))
        ctx.arc(cx, cy, radius, 0, 2 * math.pi)
        ctx.fill()

    tag = "UP TO DATE \u00b7 V1.1"
    tw = semibold.width(tag, 29, 0.14)
    w = math.ceil(tw + 44 + 54)
    x = 1894 - w
    glow_dot(x + 37, card_top + 96 + 35, 13, 0.55)
    embossed(ctx, semibold, tag, 29, x + 68, semibold.baseline_for_centre(card_top + 131, 29),
             rgb(0xA4DFF5, 0.7), align="left", tracking=0.14)
    mw_ = math.ceil(semibold.width("USER MANUAL", 29, 0.14) + 54)
    mx_ = 1894 - mw_
    embossed(ctx, semibold, "USER MANUAL", 29, mx_ + 24, semibold.baseline_for_centre(card_top + 822, 29),
             rgb(0xA4DFF5, 0.7), align="left", tracking=0.14)
    lw_ = math.ceil(semibold.width("DARK MODE", 29, 0.14) + 98)
    lx_ = mx_ - lw_ - 2
    glow_dot(lx_ + 37, card_top + 822, 13, 1.2)
    embossed(ctx, semibold, "DARK MODE", 29, lx_ + 68, semibold.baseline_for_centre(card_top + 822, 29),
             rgb(0xA4DFF5, 0.95), align="left", tracking=0.14)

    for (bx, by, bw, bh), name, text in (((1530, card_top + 600, 340, 140), "btn.png", "Close"),
                                         ((1150, card_top + 600, 340, 140), "btn_lit.png", "Lit")):
        f = bh / 148.0
        margin = 5 * f
        nine_slice(ctx, load(art, name), 100, 0, 100, 0,
                   (round(bx - margin), round(by - margin), round(bw + 2 * margin), round(bh + 2 * margin)), f)
        lit = name == "btn_lit.png"
        colour = rgb(0xE6FBFF) if lit else rgb(0xA4DFF5, 0.92)
        ctx.push_group()
        embossed(ctx, semibold, text, 40, bx + bw / 2, semibold.baseline_for_centre(by + bh / 2 - 1, 40),
                 colour, tracking=0.02)
        ctx.pop_group_to_source()
        ctx.paint_with_alpha(0.7 if lit else 1.0)


# ----------------------------------------------------------------------------------------------
# Contact sheet

def contact_sheet(art, fonts, out):
    label_font = fonts["medium"]
    title_font = fonts["semibold"]
    sections = [("Light skin", skin_pictures(False)), ("Dark skin", skin_pictures(True)),
                ("Info panel (both skins)", shared_pictures())]
    width, gap, label_h = 3000, 28, 56

    def scale_for(p):
        if p.width >= 1500:
            return 0.42
        if p.width >= 500:
            return 0.5
        return 0.62

    # Lay out rows of cells, left to right.
    placements, y = [], 20
    for title, pics in sections:
        placements.append(("title", title, 30, y))
        y += 80
        x, row_h = 30, 0
        for p in pics:
            s = scale_for(p)
            cw, ch = int(p.width * s), int(p.height * s)
            if x + cw > width - 30:
                x, y = 30, y + row_h + gap
                row_h = 0
            placements.append(("pic", p, x, y, cw, ch))
            x += max(cw, label_font.width(p.name, 18) + 10) + gap
            row_h = max(row_h, ch + label_h)
        y += row_h + 60
    height = y

    sheet = new_surface(width, height)
    ctx = cairo.Context(sheet)
    ctx.set_source_rgb(0.16, 0.17, 0.19)
    ctx.paint()
    checker = new_surface(16, 16)
    cctx = cairo.Context(checker)
    cctx.set_source_rgb(0.42, 0.43, 0.45)
    cctx.paint()
    cctx.set_source_rgb(0.55, 0.56, 0.58)
    cctx.rectangle(0, 0, 8, 8)
    cctx.rectangle(8, 8, 8, 8)
    cctx.fill()

    for item in placements:
        if item[0] == "title":
            _, title, x, y = item
            ctx.new_path()
            title_font.path(ctx, title, 44, x, y + 50)
            ctx.set_source_rgb(0.9, 0.94, 0.97)
            ctx.fill()
            continue
        _, p, x, y, cw, ch = item
        pic = cairo.ImageSurface.create_from_png(os.path.join(art, p.name))
        ctx.save()
        ctx.rectangle(x, y, cw, ch)
        if p.kind == "alpha":
            pattern = cairo.SurfacePattern(checker)
            pattern.set_extend(cairo.EXTEND_REPEAT)
            ctx.set_source(pattern)
            ctx.fill_preserve()
        ctx.clip()
        ctx.translate(x, y)
        ctx.scale(cw / p.width, ch / p.height)
        ctx.set_source_surface(pic, 0, 0)
        ctx.get_source().set_filter(cairo.FILTER_GOOD)
        ctx.paint()
        ctx.restore()
        ctx.new_path()
        label_font.path(ctx, p.name, 18, x, y + ch + 24)
        ctx.set_source_rgb(0.85, 0.89, 0.92)
        ctx.fill()
        ctx.new_path()
        label_font.path(ctx, "%d x %d  %s" % (p.width, p.height, p.kind), 15, x, y + ch + 44)
        ctx.set_source_rgb(0.6, 0.65, 0.7)
        ctx.fill()
    sheet.write_to_png(os.path.join(out, "contact-sheet.png"))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--art", required=True, help="folder with the generated pictures and fonts")
    parser.add_argument("--out", required=True, help="output folder")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)

    fonts = {k: Font(os.path.join(args.art, "poppins_%s.ttf" % k)) for k in ("regular", "medium", "semibold")}
    missing = [p.name for p in all_pictures() if not os.path.exists(os.path.join(args.art, p.name))]
    if missing:
        sys.exit("missing pictures: " + ", ".join(missing))

    contact_sheet(args.art, fonts, args.out)
    for dark in (False, True):
        name = "dark" if dark else "light"
        images = skin_images(args.art, dark)
        design = compose(images, dark, 5)
        surface = to_surface(design)
        draw_readout(cairo.Context(surface), fonts["semibold"], L.bar_x_for_ms(5), 5)
        surface.write_to_png(os.path.join(args.out, "preview-%s.png" % name))
        menu = to_surface(design)
        draw_open_menu(menu, design, images, 1 if dark else 0, fonts["semibold"], dark)
        menu.write_to_png(os.path.join(args.out, "preview-%s-menu.png" % name))
        bars = []
        for ms in (100, 25, 5, 0):
            plate_only = images["plate"].copy()
            draw_bar(plate_only, images, L.bar_x_for_ms(ms))
            bars.append(plate_only[0:260, 1500:2400])
        to_surface(np.ascontiguousarray(np.concatenate(bars, axis=0))).write_to_png(
            os.path.join(args.out, "preview-%s-bar.png" % name))
        if dark:
            panel = to_surface(design)
            draw_panel(panel, args.art, fonts)
            panel.write_to_png(os.path.join(args.out, "preview-panel.png"))
    print("contact sheet and previews in %s" % args.out)


if __name__ == "__main__":
    main()
