#!/usr/bin/env python3
"""Builds the user manual PDF from its Markdown source.

    build_manual.py --source docs/manual --art build/artwork --fonts <Poppins folder>
                    --render build/velor-render --preview build/panel_preview
                    --version 1.1.0 --work build/manual --out build/velor-user-manual.pdf

The source may hold two placeholders: {{version}} and {{velor-render --help}}, which becomes
the renderer's own help text, so the list of its options never goes stale. The figures are
drawn here: the window from the skin's pictures as the editor composes them (with numbered
callouts), the info panel by the plug-in's own drawing code (the panel preview program), and
what each expression control does by the renderer's own plot of its built-in phrase.
Pandoc turns the Markdown into HTML, WeasyPrint the HTML into the PDF.
"""

import argparse
import os
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True
here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "artwork"))

import cairo  # noqa: E402

import contact_sheet  # noqa: E402
import layout as L  # noqa: E402
from paint import Font  # noqa: E402

FONT_FILES = {400: "400Regular/Poppins_400Regular.ttf", 500: "500Medium/Poppins_500Medium.ttf",
              600: "600SemiBold/Poppins_600SemiBold.ttf"}

# Numbered callouts on the window figure, in design units: what the manual's list explains.
CALLOUTS = [
    (1, 660, 174),     # info area (100, 88, 500, 172), to its right
    (2, 1510, 111),    # retune bar, left of its track
    (3, 452, 600),     # voice type selector, below its face
    (3, 1200, 600),    # key selector
    (3, 1953, 600),    # scale selector
    (4, 1052, 835),    # in the gap between the black keys D# and F#
    (5, 1200, 1450),   # above the preset strip
    (6, 2300, 1700),   # resize corner
    (7, 1296, 276),    # expression tag (1140, 168, 312, 64), below it
]


def run(command, **kwargs):
    result = subprocess.run(command, capture_output=True, text=True, **kwargs)
    if result.returncode != 0:
        sys.exit("%s failed (%d):\n%s%s" % (command[0], result.returncode, result.stdout, result.stderr))
    return result.stdout


def window_figure(art, fonts_dir, path):
    images = contact_sheet.skin_images(art, False)
    design = contact_sheet.compose(images, False, 5)
    full = contact_sheet.to_surface(design)
    label_font = Font(os.path.join(fonts_dir, FONT_FILES[600]))

    ctx = cairo.Context(full)
    for number, x, y in CALLOUTS:
        ctx.new_path()
        ctx.arc(x, y, 44, 0, 6.283185307)
        ctx.set_source_rgba(0.067, 0.09, 0.114, 0.92)
        ctx.fill_preserve()
        ctx.set_source_rgba(0.208, 0.722, 0.91, 1.0)
        ctx.set_line_width(6)
        ctx.stroke()
        ctx.new_path()
        text = str(number)
        label_font.path(ctx, text, 52, x - label_font.width(text, 52, 0) / 2,
                        label_font.baseline_for_centre(y, 52))
        ctx.set_source_rgba(0.9, 0.98, 1.0, 1.0)
        ctx.fill()

    # Half size is plenty for print at the page's width and keeps the PDF small.
    half = cairo.ImageSurface(cairo.FORMAT_ARGB32, full.get_width() // 2, full.get_height() // 2)
    c = cairo.Context(half)
    c.scale(0.5, 0.5)
    c.set_source_surface(full, 0, 0)
    c.get_source().set_filter(cairo.FILTER_BEST)
    c.paint()
    half.write_to_png(path)


def card_figure(preview, path, area=(330, 366, 1740, 1060)):
    """A card with a margin of the dimmed window around it. The preview is drawn at one pixel per
    design unit; the light skin's info card is at x 430, y 446, 1540 x 900, its expression card
    at x 400, y 301, 1600 x 1190."""
    source = cairo.ImageSurface.create_from_png(preview)
    x, y, w, h = area
    card = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    c = cairo.Context(card)
    c.set_source_surface(source, -x, -y)
    c.paint()
    card.write_to_png(path)


# The plots of the expression controls: the renderer's own plot of its built-in phrase, with
# these options (the MIDI file is the phrase's melody, written below).
EXPRESSION_FIGURES = [
    ("expression-default", []),
    ("expression-a4", ["--a4", "432"]),
    ("expression-hold", ["--hold", "40"]),
    ("expression-amount", ["--amount", "50"]),
    ("expression-humanize", ["--humanize", "100"]),
    ("expression-midi", ["--midi", "{melody}", "--midi-mode", "exact"]),
]

# The built-in phrase's melody: MIDI note and length in seconds, each followed by a 0.06 s gap,
# from 0.15 s on (tools/render/DemoPhrase.cpp).
DEMO_MELODY = [(60, 0.55), (62, 0.45), (64, 0.70), (67, 0.55), (65, 0.45), (64, 0.60), (62, 0.45),
               (60, 1.10), (57, 0.50), (59, 0.50), (60, 1.20)]


def melody_file(path, melody=DEMO_MELODY, start=0.15):
    """A type 0 standard MIDI file of a melody (the demo's unless told), at 1000 ticks a second."""
    def variable(n):
        out = [n & 0x7F]
        n >>= 7
        while n:
            out.insert(0, 0x80 | (n & 0x7F))
            n >>= 7
        return bytes(out)

    events = bytearray(variable(0) + bytes([0xFF, 0x51, 3, 0x07, 0xA1, 0x20]))  # 500000 us a beat
    ticks_per_beat = 500  # so a tick is a millisecond
    at, last = start, 0
    for note, seconds in melody:
        for when, status in ((at, 0x90), (at + seconds, 0x80)):
            tick = int(round(when * 1000))
            events += variable(tick - last) + bytes([status, note, 100 if status == 0x90 else 0])
            last = tick
        at += seconds + 0.06
    events += variable(0) + bytes([0xFF, 0x2F, 0])
    header = b"MThd" + (6).to_bytes(4, "big") + (0).to_bytes(2, "big") + (1).to_bytes(2, "big") + ticks_per_beat.to_bytes(2, "big")
    with open(path, "wb") as f:
        f.write(header + b"MTrk" + len(events).to_bytes(4, "big") + bytes(events))


def expression_figures(render, work, figures):
    scratch = os.path.join(work, "expression")
    os.makedirs(scratch, exist_ok=True)
    melody = os.path.join(scratch, "melody.mid")
    melody_file(melody)
    for name, options in EXPRESSION_FIGURES:
        options = [o.replace("{melody}", melody) for o in options]
        run([render, "--quiet", "--demo-folder", scratch, "--plot", os.path.join(figures, name + ".png")] + options)


# The formant figure: a steady vowel sung on A3 (220 Hz), corrected an octave up and an octave
# down by a MIDI note in exact mode, once with each method. Its formants are those of an "a".
VOWEL_HZ, VOWEL_NOTE, VOWEL_SECONDS, VOWEL_RATE = 220.0, 57, 1.2, 48000
VOWEL_FORMANTS = ((700.0, 80.0, 1.0), (1220.0, 90.0, 0.5), (2600.0, 120.0, 0.3))
ENVELOPE_TOP_HZ = 5000.0


def vowel_envelope(hz):
    """The vowel's spectral envelope: three resonances, as amplitude."""
    return sum(g / (1.0 + ((hz - f) / bw) ** 2) ** 0.5 for f, bw, g in VOWEL_FORMANTS) + 0.002


def write_vowel(path):
    """The vowel as a 16-bit mono WAV: its harmonics up to 8 kHz, each at the envelope's level,
    faded in and out over 20 ms."""
    import math
    import struct
    import wave
    n = int(VOWEL_SECONDS * VOWEL_RATE)
    harmonics = [(k, vowel_envelope(k * VOWEL_HZ)) for k in range(1, int(8000 / VOWEL_HZ) + 1)]
    scale = 0.5 / sum(a for _, a in harmonics)
    fade = int(0.02 * VOWEL_RATE)
    w = 2.0 * math.pi * VOWEL_HZ / VOWEL_RATE
    # One period's worth of phase steps repeats exactly only at whole periods; sum directly.
    samples = bytearray()
    for i in range(n):
        v = sum(a * math.sin(k * w * i) for k, a in harmonics) * scale
        v *= min(1.0, i / fade, (n - 1 - i) / fade)
        samples += struct.pack("<h", int(round(v * 32767)))
    with wave.open(path, "wb") as f:
        f.setnchannels(1)
        f.setsampwidth(2)
        f.setframerate(VOWEL_RATE)
        f.writeframes(bytes(samples))


def harmonic_levels(path, f0):
    """The levels in dB of a WAV's harmonics of f0 up to ENVELOPE_TOP_HZ, measured over its
    steady middle (a Hann window of 0.4 s), as (frequency, dB) pairs."""
    import math
    import struct
    import wave
    with wave.open(path, "rb") as f:
        rate, width, channels = f.getframerate(), f.getsampwidth(), f.getnchannels()
        data = f.readframes(f.getnframes())
    if width != 2:
        sys.exit("%s: expected 16-bit samples" % path)
    x = struct.unpack("<%dh" % (len(data) // 2), data)[::channels]
    start, length = int(0.5 * rate), int(0.4 * rate)
    window = [0.5 - 0.5 * math.cos(2.0 * math.pi * i / (length - 1)) for i in range(length)]
    part = [x[start + i] * window[i] for i in range(length)]
    levels = []
    for k in range(1, int(ENVELOPE_TOP_HZ / f0) + 1):
        w = 2.0 * math.pi * k * f0 / rate
        re = sum(v * math.cos(w * i) for i, v in enumerate(part))
        im = sum(v * math.sin(w * i) for i, v in enumerate(part))
        levels.append((k * f0, 20.0 * math.log10(max(math.hypot(re, im), 1e-9))))
    return levels


def formant_figure(render, work, path, fonts_dir):
    """The vowel's envelope against the harmonics of the vowel moved an octave up and down, with
    "Shift" and with "Preserve": two panels side by side."""
    import math
    scratch = os.path.join(work, "formant")
    os.makedirs(scratch, exist_ok=True)
    vowel = os.path.join(scratch, "vowel.wav")
    write_vowel(vowel)

    panels = []
    for title, note in (("AN OCTAVE UP (A4, 440 Hz)", VOWEL_NOTE + 12), ("AN OCTAVE DOWN (A2, 110 Hz)", VOWEL_NOTE - 12)):
        midi = os.path.join(scratch, "note%d.mid" % note)
        melody_file(midi, [(note, VOWEL_SECONDS)], 0.0)
        f0 = VOWEL_HZ * 2.0 ** ((note - VOWEL_NOTE) / 12.0)
        series = []
        for method in ("shift", "preserve"):
            out = os.path.join(scratch, "vowel-%d-%s.wav" % (note, method))
            run([render, "--quiet", "--bits", "16", "--midi", midi, "--midi-mode", "exact", "--formant", method,
                 vowel, out])
            series.append((method, harmonic_levels(out, f0)))
        panels.append((title, series))

    # Each series lies on the envelope's scale by its level where the envelope is strongest, so
    # the figure compares shapes, not loudness.
    def envelope_db(hz):
        return 20.0 * math.log10(vowel_envelope(hz))
    top = max(envelope_db(h) for h in range(50, int(ENVELOPE_TOP_HZ)))

    font = Font(os.path.join(fonts_dir, FONT_FILES[500]))
    bold = Font(os.path.join(fonts_dir, FONT_FILES[600]))
    pw, ph, margin = 900, 520, 70
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, 2 * pw + 3 * margin, ph + 2 * margin + 60)
    ctx = cairo.Context(surface)
    ctx.set_source_rgb(1, 1, 1)
    ctx.paint()
    floor_db = -48.0
    colours = {"shift": (0.93, 0.55, 0.2), "preserve": (0.16, 0.6, 0.85)}
    for p, (title, series) in enumerate(panels):
        x0, y0 = margin + p * (pw + margin), margin + 20
        def at(hz, db):
            return x0 + pw * hz / ENVELOPE_TOP_HZ, y0 + ph * (1.0 - (db - floor_db) / -floor_db)
        ctx.set_source_rgb(0.96, 0.97, 0.98)
        ctx.rectangle(x0, y0, pw, ph)
        ctx.fill()
        ctx.set_line_width(1)
        for khz in range(0, int(ENVELOPE_TOP_HZ / 1000) + 1):
            x, _ = at(khz * 1000.0, 0)
            ctx.set_source_rgb(0.85, 0.87, 0.9)
            ctx.move_to(x, y0)
            ctx.line_to(x, y0 + ph)
            ctx.stroke()
            ctx.new_path()
            font.path(ctx, "%d kHz" % khz, 20, x - 22, y0 + ph + 28)
            ctx.set_source_rgb(0.3, 0.35, 0.4)
            ctx.fill()
        ctx.new_path()
        bold.path(ctx, title, 22, x0, y0 - 16, tracking=0.12)
        ctx.set_source_rgb(0.2, 0.26, 0.31)
        ctx.fill()

        # The vowel's own envelope: where "Preserve" should leave the harmonics.
        ctx.new_path()
        for i in range(0, 501):
            hz = max(1.0, ENVELOPE_TOP_HZ * i / 500)
            ctx.line_to(*at(hz, envelope_db(hz) - top))
        ctx.set_source_rgb(0.25, 0.28, 0.32)
        ctx.set_line_width(3)
        ctx.stroke()

        for method, levels in series:
            strongest = max(levels, key=lambda hl: hl[1])
            offset = envelope_db(strongest[0]) - top - strongest[1]
            ctx.new_path()
            for i, (hz, db) in enumerate(levels):
                (ctx.move_to if i == 0 else ctx.line_to)(*at(hz, max(floor_db, db + offset)))
            r, g, b = colours[method]
            ctx.set_source_rgba(r, g, b, 0.9)
            ctx.set_line_width(2.5)
            ctx.stroke()
            for hz, db in levels:
                ctx.arc(*at(hz, max(floor_db, db + offset)), 5, 0, 2 * math.pi)
                ctx.fill()

    # The key, under both panels.
    kx, ky = margin, ph + 2 * margin + 40
    for label, colour in (("the vowel's envelope (sung on A3)", (0.25, 0.28, 0.32)), ("Shift", colours["shift"]),
                          ("Preserve", colours["preserve"])):
        ctx.set_source_rgb(*colour)
        ctx.rectangle(kx, ky - 12, 40, 6)
        ctx.fill()
        ctx.new_path()
        font.path(ctx, label, 22, kx + 52, ky)
        ctx.set_source_rgb(0.2, 0.26, 0.31)
        ctx.fill()
        kx += 80 + font.width(label, 22, 0)
    surface.write_to_png(path)


def help_block(render):
    text = run([render, "--help"]).strip("\n")
    return "```{.help}\n" + text + "\n```"


def font_faces(fonts_dir):
    faces = []
    for weight, name in sorted(FONT_FILES.items()):
        url = "file://" + os.path.abspath(os.path.join(fonts_dir, name))
        faces.append('@font-face { font-family: "Poppins"; font-weight: %d; src: url("%s"); }' % (weight, url))
    # The regular face stands in for italics: Poppins has its own, but the package holds none.
    return "\n".join(faces) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    for name in ("source", "art", "fonts", "render", "preview", "version", "work", "out"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--pandoc", default="pandoc")
    parser.add_argument("--weasyprint", default="weasyprint")
    parser.add_argument("--pdffonts", default="pdffonts")
    args = parser.parse_args()

    figures = os.path.join(args.work, "figures")
    os.makedirs(figures, exist_ok=True)

    window_figure(args.art, args.fonts, os.path.join(figures, "window-light.png"))
    previews = os.path.join(args.work, "previews")
    run([args.preview, "--out", previews, "--width", "1200"])
    card_figure(os.path.join(previews, "panel-light@2x.png"), os.path.join(figures, "panel-light.png"))
    card_figure(os.path.join(previews, "expression-light@2x.png"), os.path.join(figures, "expression-card.png"),
                (300, 221, 1800, 1350))
    expression_figures(args.render, args.work, figures)
    formant_figure(args.render, args.work, os.path.join(figures, "formant-octave.png"), args.fonts)

    with open(os.path.join(args.source, "velor-user-manual.md"), encoding="utf-8") as f:
        text = f.read()
    text = text.replace("{{version}}", args.version).replace("{{velor-render --help}}", help_block(args.render))
    markdown = os.path.join(args.work, "velor-user-manual.md")
    with open(markdown, "w", encoding="utf-8") as f:
        f.write(text)

    shutil.copy(os.path.join(args.source, "manual.css"), os.path.join(args.work, "manual.css"))
    with open(os.path.join(args.work, "fonts.css"), "w", encoding="utf-8") as f:
        f.write(font_faces(args.fonts))

    html = os.path.join(args.work, "velor-user-manual.html")
    run([args.pandoc, "--standalone", "--from", "markdown", "--to", "html5",
         "--template", os.path.join(args.source, "template.html"),
         "--css", "fonts.css", "--css", "manual.css", "--output", html, markdown])

    partial = args.out + ".part"
    run([args.weasyprint, "--base-url", args.work + "/", html, partial])

    # A font the PDF step cannot load is silently replaced by another: refuse such a manual.
    fonts = run([args.pdffonts, partial])
    for face in ("Poppins", "Poppins-Semi-Bold"):
        if not any(line.split()[0].endswith("+" + face) for line in fonts.splitlines()[2:] if line.split()):
            sys.exit("the manual lacks the font %s (is %s there?):\n%s" % (face, args.fonts, fonts))
    os.replace(partial, args.out)


if __name__ == "__main__":
    main()
