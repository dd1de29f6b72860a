"""Drawing helpers shared by the picture generator and the contact sheet.

Vector shapes and text go through cairo; soft light (blur, glow, additive layers) is computed
with numpy in floating point and dithered once when it is turned into 8-bit pixels, so dark
gradients do not band.
"""

import math
import zlib

import cairo
import numpy as np
from fontTools.pens.basePen import BasePen
from fontTools.ttLib import TTFont


# ----------------------------------------------------------------------------------------------
# Colours

def rgb(hex_value, alpha=1.0):
    """0xRRGGBB -> (r, g, b, a) floats for cairo."""
    return (((hex_value >> 16) & 255) / 255.0, ((hex_value >> 8) & 255) / 255.0,
            (hex_value & 255) / 255.0, alpha)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(len(a)))


def srgb_to_linear(c):
    c = np.asarray(c, dtype=np.float64)
    return np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4)


def linear_to_srgb(v):
    v = np.clip(np.asarray(v, dtype=np.float64), 0.0, None)
    return np.where(v <= 0.0031308, v * 12.92, 1.055 * np.power(v, 1 / 2.4) - 0.055)


ACCENT = 0x35B8E8
PALE_TEXT = 0xA4DFF5
BRIGHT_TEXT = 0xE6FBFF
ACCENT_LINEAR = srgb_to_linear([0x35 / 255, 0xB8 / 255, 0xE8 / 255])


# ----------------------------------------------------------------------------------------------
# Surfaces and pixels

def new_surface(w, h):
    return cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)


def pixels(surface):
    """A writable (h, w, 4) uint8 view of a surface: B, G, R, A, premultiplied."""
    surface.flush()
    h, w, stride = surface.get_height(), surface.get_width(), surface.get_stride()
    view = np.ndarray((h, stride // 4, 4), np.uint8, buffer=surface.get_data())
    return view[:, :w, :]


def surface_from_float(premultiplied, seed=None):
    """(h, w, 4) float array (B, G, R, A premultiplied, 0..1) -> ARGB surface; dithered when a
    seed is given."""
    h, w, _ = premultiplied.shape
    surface = new_surface(w, h)
    values = np.clip(premultiplied, 0.0, 1.0) * 255.0
    if seed is not None:
        noise = np.random.RandomState(seed).uniform(-0.5, 0.5, values.shape[:2])[..., None]
        values = values + noise * (values > 0.5)
    out = np.floor(values + 0.5)
    out[..., :3] = np.minimum(out[..., :3], out[..., 3:4])
    pixels(surface)[...] = np.clip(out, 0, 255).astype(np.uint8)
    surface.mark_dirty()
    return surface


def as_float(surface):
    return pixels(surface).astype(np.float32) / 255.0


def _box_blur_axis(a, r, axis):
    if r < 1:
        return a
    n = a.shape[axis]
    pad = [(0, 0)] * a.ndim
    pad[axis] = (r + 1, r)
    c = np.cumsum(np.pad(a, pad), axis=axis, dtype=np.float64)
    hi = [slice(None)] * a.ndim
    lo = [slice(None)] * a.ndim
    hi[axis] = slice(2 * r + 1, 2 * r + 1 + n)
    lo[axis] = slice(0, n)
    return ((c[tuple(hi)] - c[tuple(lo)]) / (2 * r + 1)).astype(np.float32)


def gaussian(a, sigma):
    """Approximate Gaussian blur of a float array over its first two axes (three box passes)."""
    if sigma <= 0.3:
        return a
    # Three boxes of width w have the variance of a Gaussian when w*w = 4 * sigma^2 + 1.
    r = max(1, int(round((math.sqrt(4 * sigma * sigma + 1) - 1) / 2)))
    for _ in range(3):
        a = _box_blur_axis(a, r, 0)
        a = _box_blur_axis(a, r, 1)
    return a


def blurred(surface, sigma):
    """A blurred copy of a surface."""
    return surface_from_float(gaussian(as_float(surface), sigma))


def paint_soft(ctx, w, h, draw, colour, sigma, dx=0.0, dy=0.0, spread=0.0):
    """Paints a blurred copy of a shape in one colour (drop shadows and glows).

    Only the shape's neighbourhood is blurred; w and h bound the picture being drawn."""
    probe = cairo.Context(new_surface(1, 1))
    draw_path_only(probe, draw)
    x0, y0, x1, y1 = probe.fill_extents()
    if x1 <= x0 or y1 <= y0:
        return
    pad = int(math.ceil(3.5 * (sigma + spread))) + 2
    bx, by = int(math.floor(max(x0 - pad, -pad))), int(math.floor(max(y0 - pad, -pad)))
    bw = int(math.ceil(min(x1 + pad, w + pad))) - bx
    bh = int(math.ceil(min(y1 + pad, h + pad))) - by
    shape = new_surface(bw, bh)
    sctx = cairo.Context(shape)
    sctx.translate(-bx, -by)
    sctx.set_source_rgba(1, 1, 1, 1)
    draw(sctx)
    a = as_float(shape)[..., 3]
    if spread > 0:
        a = np.clip(gaussian(a, spread) * 2.0, 0, 1)
    a = gaussian(a, sigma)
    soft = cairo.ImageSurface(cairo.FORMAT_A8, bw, bh)
    view = np.ndarray((bh, soft.get_stride()), np.uint8, buffer=soft.get_data())
    view[:, :bw] = np.clip(a * 255.0 + 0.5, 0, 255).astype(np.uint8)
    soft.mark_dirty()
    ctx.save()
    ctx.set_source_rgba(*colour)
    ctx.mask_surface(soft, bx + dx, by + dy)
    ctx.restore()


class _PathOnly:
    """Forwards drawing calls to a context but turns fills into nothing, to measure a path."""

    def __init__(self, ctx):
        self._ctx = ctx

    def __getattr__(self, name):
        if name in ("fill", "fill_preserve", "paint", "stroke"):
            return lambda *a: None
        return getattr(self._ctx, name)


def draw_path_only(ctx, draw):
    draw(_PathOnly(ctx))


def add_grain(surface, amount, seed):
    """Adds a fine, fixed grain of +-amount levels to the colour channels of an opaque surface."""
    p = pixels(surface)
    noise = np.random.RandomState(seed).normal(0.0, amount, p.shape[:2])
    for c in range(3):
        p[..., c] = np.clip(p[..., c] + noise, 0, 255).astype(np.uint8)
    surface.mark_dirty()


def write_png(surface, path, opaque):
    """Writes RGB (opaque) or RGBA (alpha) 8-bit PNG."""
    if opaque:
        w, h = surface.get_width(), surface.get_height()
        rgb_surface = cairo.ImageSurface(cairo.FORMAT_RGB24, w, h)
        ctx = cairo.Context(rgb_surface)
        ctx.set_source_rgb(0, 0, 0)
        ctx.paint()
        ctx.set_source_surface(surface, 0, 0)
        ctx.paint()
        rgb_surface.write_to_png(path)
    else:
        surface.write_to_png(path)


def additive_surface(linear_rgb, seed):
    """(h, w, 3) linear-light values -> opaque surface in sRGB, black where nothing is added."""
    enc = linear_to_srgb(linear_rgb) * 255.0
    noise = np.random.RandomState(seed).uniform(-0.5, 0.5, enc.shape[:2])[..., None]
    # Only dither where there is light: the compositor skips pixels whose bytes are all zero.
    out = np.where(enc > 0.75, np.floor(enc + 0.5 + noise), np.floor(enc + 0.5))
    out = np.clip(out, 0, 255).astype(np.uint8)
    h, w, _ = out.shape
    s = new_surface(w, h)
    p = pixels(s)
    p[..., 0] = out[..., 2]
    p[..., 1] = out[..., 1]
    p[..., 2] = out[..., 0]
    p[..., 3] = 255
    s.mark_dirty()
    return s


def seed_for(name):
    return zlib.crc32(name.encode())


# ----------------------------------------------------------------------------------------------
# Shapes

def rounded_rect(ctx, x, y, w, h, r, corners=(True, True, True, True)):
    """Rounded rectangle path; corners are top-left, top-right, bottom-right, bottom-left."""
    r = max(0.0, min(r, w / 2, h / 2))
    tl, tr, br, bl = (r if c else 0.0 for c in corners)
    ctx.new_sub_path()
    ctx.move_to(x + tl, y)
    ctx.line_to(x + w - tr, y)
    if tr:
        ctx.arc(x + w - tr, y + tr, tr, -math.pi / 2, 0)
    ctx.line_to(x + w, y + h - br)
    if br:
        ctx.arc(x + w - br, y + h - br, br, 0, math.pi / 2)
    ctx.line_to(x + bl, y + h)
    if bl:
        ctx.arc(x + bl, y + h - bl, bl, math.pi / 2, math.pi)
    ctx.line_to(x, y + tl)
    if tl:
        ctx.arc(x + tl, y + tl, tl, math.pi, 3 * math.pi / 2)
    ctx.close_path()


def vertical_gradient(y0, y1, stops):
    g = cairo.LinearGradient(0, y0, 0, y1)
    for pos, colour in stops:
        g.add_color_stop_rgba(pos, *colour)
    return g


def horizontal_gradient(x0, x1, stops):
    g = cairo.LinearGradient(x0, 0, x1, 0)
    for pos, colour in stops:
        g.add_color_stop_rgba(pos, *colour)
    return g


def radial(cx, cy, r, stops):
    g = cairo.RadialGradient(cx, cy, 0, cx, cy, r)
    for pos, colour in stops:
        g.add_color_stop_rgba(pos, *colour)
    return g


def rounded_rect_distance(xs, ys, x, y, w, h, r):
    """Signed distance (negative inside) from points to a rounded rectangle."""
    cx, cy = x + w / 2.0, y + h / 2.0
    qx = np.abs(xs - cx) - (w / 2.0 - r)
    qy = np.abs(ys - cy) - (h / 2.0 - r)
    outside = np.hypot(np.maximum(qx, 0), np.maximum(qy, 0))
    inside = np.minimum(np.maximum(qx, qy), 0)
    return outside + inside - r


def edge_window(w, h, margin):
    """1 in the middle, falling smoothly to 0 at the borders over `margin` pixels."""
    def ramp(n):
        i = np.arange(n, dtype=np.float64)
        d = np.minimum(i + 0.5, n - 0.5 - i) / margin
        d = np.clip(d, 0, 1)
        return d * d * (3 - 2 * d)
    return ramp(h)[:, None] * ramp(w)[None, :]


# ----------------------------------------------------------------------------------------------
# Text, drawn from the font's own outlines so every picture uses the typeface the editor uses.

class _CairoPen(BasePen):
    def __init__(self, glyph_set, ctx, x, y, scale):
        super().__init__(glyph_set)
        self.ctx, self.x, self.y, self.scale = ctx, x, y, scale

    def _p(self, p):
        return self.x + p[0] * self.scale, self.y - p[1] * self.scale

    def _moveTo(self, p):
        self.ctx.move_to(*self._p(p))

    def _lineTo(self, p):
        self.ctx.line_to(*self._p(p))

    def _curveToOne(self, p1, p2, p3):
        self.ctx.curve_to(*self._p(p1), *self._p(p2), *self._p(p3))

    def _closePath(self):
        self.ctx.close_path()


class Font:
    def __init__(self, path):
        self.font = TTFont(path)
        self.glyphs = self.font.getGlyphSet()
        self.cmap = self.font.getBestCmap()
        self.upm = self.font["head"].unitsPerEm
        self.metrics = self.font["hmtx"].metrics
        self.cap_height = self.font["OS/2"].sCapHeight / self.upm

    def _glyph(self, ch):
        name = self.cmap.get(ord(ch))
        if name is None:
            raise ValueError("the font has no glyph for %r" % ch)
        return name

    def width(self, text, size, tracking=0.0):
        """Advance width of text at size units, with tracking in ems between letters."""
        advance = sum(self.metrics[self._glyph(ch)][0] for ch in text) / self.upm * size
        return advance + tracking * size * max(0, len(text) - 1)

    def path(self, ctx, text, size, x, y, align="left", tracking=0.0):
        """Adds the outline of text to ctx's path; y is the baseline. Returns the left x."""
        w = self.width(text, size, tracking)
        if align == "centre":
            x -= w / 2
        elif align == "right":
            x -= w
        left = x
        scale = size / self.upm
        for ch in text:
            name = self._glyph(ch)
            pen = _CairoPen(self.glyphs, ctx, x, y, scale)
            self.glyphs[name].draw(pen)
            x += self.metrics[name][0] * scale + tracking * size
        return left

    def baseline_for_centre(self, cy, size):
        """Baseline that centres capital letters vertically on cy."""
        return cy + self.cap_height * size / 2
