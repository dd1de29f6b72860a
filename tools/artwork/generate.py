#!/usr/bin/env python3
"""Draws every picture of both skins and the info panel, and copies the three fonts, into one
folder whose files the build compiles in; or, with --icons, the standalone app's desktop icon.

    generate.py --fonts node_modules/@expo-google-fonts/poppins --out build/artwork
    generate.py --icons build/desktop/icons --icon-sizes 48 256   (<size>x<size>/velor.png each)

The output is deterministic: the same sources give byte-identical files.
"""

import argparse
import os
import shutil
import sys
import time

# The build runs this from the source tree; keep the tree free of bytecode caches.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import art  # noqa: E402
import expression  # noqa: E402
from catalogue import FONT_FILES, KEY_STATES, SELECTOR_ENTRIES, all_pictures  # noqa: E402
from paint import Font, write_png  # noqa: E402
from palette import DARK, LIGHT  # noqa: E402


def load_fonts(font_dir):
    def load(name):
        return Font(os.path.join(font_dir, FONT_FILES[name]))
    return art.Fonts(load("poppins_regular.ttf"), load("poppins_medium.ttf"), load("poppins_semibold.ttf"))


def skin_drawers(P, F):
    """(file name without the skin prefix) -> function drawing it."""
    d = {
        "plate.png": lambda: art.draw_plate(P, F, 2400, 1628 if P["dark"] else 1792),
        "halo.png": lambda: art.draw_halo(P),
        "bar_lit.png": lambda: art.draw_bar_lit(P),
        "bar_cap.png": lambda: art.draw_bar_cap(P),
        "bar_glow.png": lambda: art.draw_bar_glow(P),
        "bar_bloom.png": lambda: art.draw_bar_bloom(P),
        "bar_spill.png": lambda: art.draw_bar_spill(P),
        "xp_card.png": lambda: expression.draw_card(P, F),
    }
    for key in range(12):
        for state in KEY_STATES:
            d["k%02d_%s.png" % (key, state)] = (lambda key=key, state=state: art.draw_key(P, F, key, state))
    for i in range(4):
        d["fx%d.png" % i] = lambda i=i: art.draw_strip(P, F, i if i < 3 else -1)
    for j, entries in enumerate(SELECTOR_ENTRIES):
        for e in range(len(entries)):
            d["m%d_%02d.png" % (j, e)] = lambda j=j, e=e: art.draw_face(P, F, j, e)
        d["mgl%d.png" % j] = lambda j=j: art.draw_glass(P, j)
    return d


def drawers(F):
    d = {}
    for P in (LIGHT, DARK):
        prefix = "d_" if P["dark"] else ""
        for name, fn in skin_drawers(P, F).items():
            d[prefix + name] = fn
    d["sheet_slab.png"] = lambda: art.draw_slab(F)
    d["btn.png"] = lambda: art.draw_button(F, False)
    d["btn_lit.png"] = lambda: art.draw_button(F, True)
    d["xp_bar_lit.png"] = expression.draw_bar_lit
    d["xp_list.png"] = expression.draw_list
    d["xp_formant_list.png"] = expression.draw_formant_list
    d["xp_tag.png"] = lambda: expression.draw_tag(F, False)
    d["xp_tag_lit.png"] = lambda: expression.draw_tag(F, True)
    return d


def write_icons(folder, sizes):
    for size in sizes:
        place = os.path.join(folder, "%dx%d" % (size, size))
        os.makedirs(place, exist_ok=True)
        write_png(art.draw_app_icon(size), os.path.join(place, "velor.png"), False)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--fonts", help="the Poppins npm package folder")
    parser.add_argument("--out", help="output folder")
    parser.add_argument("--only", nargs="*", help="draw only these file names (for quick looks)")
    parser.add_argument("--icons", help="draw only the app icon, into this folder")
    parser.add_argument("--icon-sizes", nargs="+", type=int, default=[256], help="icon sizes in pixels")
    args = parser.parse_args()

    if args.icons:
        write_icons(args.icons, args.icon_sizes)
        return
    if not args.fonts or not args.out:
        parser.error("--fonts and --out are needed to draw the pictures")

    os.makedirs(args.out, exist_ok=True)
    started = time.time()
    F = load_fonts(args.fonts)
    table = drawers(F)

    pictures = all_pictures()
    missing = [p.name for p in pictures if p.name not in table]
    if missing:
        sys.exit("no drawing for: " + ", ".join(missing))

    for p in pictures:
        if args.only and p.name not in args.only:
            continue
        surface = table[p.name]()
        if (surface.get_width(), surface.get_height()) != (p.width, p.height):
            sys.exit("%s drawn at %dx%d, listed as %dx%d" % (p.name, surface.get_width(),
                                                             surface.get_height(), p.width, p.height))
        write_png(surface, os.path.join(args.out, p.name), p.kind == "opaque")

    if not args.only:
        for name, source in FONT_FILES.items():
            shutil.copyfile(os.path.join(args.fonts, source), os.path.join(args.out, name))

    print("artwork: %d pictures in %.1f s" % (len(pictures), time.time() - started))


if __name__ == "__main__":
    main()
