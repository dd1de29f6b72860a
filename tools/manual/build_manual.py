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


def melody_file(path):
    """A type 0 standard MIDI file of the demo's melody, at 1000 ticks a second."""
    def variable(n):
        out = [n & 0x7F]
        n >>= 7
        while n:
            out.insert(0, 0x80 | (n & 0x7F))
            n >>= 7
        return bytes(out)

    events = bytearray(variable(0) + bytes([0xFF, 0x51, 3, 0x07, 0xA1, 0x20]))  # 500000 us a beat
    ticks_per_beat = 500  # so a tick is a millisecond
    at, last = 0.15, 0
    for note, seconds in DEMO_MELODY:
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
