"""The Windows renderer under Wine against the Linux renderer of the same sources.

    render_equivalence.py WINDOWS_RENDER_EXE LINUX_RENDER

Both render the same inputs with the same options and must write the same bytes; both refuse the
same damaged files and command lines with the same exit code and message. Then what only Windows
has: output named as the input through another spelling of its path is refused before anything
is written, and file names outside ASCII work in and out.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

import numpy as np
import soundfile as sf

windows_render, linux_render = sys.argv[1], sys.argv[2]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, flush=True)


def run_linux(args):
    return subprocess.run([linux_render] + args, capture_output=True, timeout=300)


def run_windows(args):
    """Its text output ends lines as Windows does; the words must be the same."""
    result = subprocess.run(["wine", windows_render] + args, capture_output=True, timeout=300)
    result.stdout = result.stdout.replace(b"\r\n", b"\n")
    result.stderr = result.stderr.replace(b"\r\n", b"\n")
    return result


def voice(rate, seconds, channels):
    """A sung-like tone: 5.5 Hz vibrato around a slightly flat A3, with a few harmonics."""
    t = np.arange(int(rate * seconds)) / rate
    f0 = 218.0 * 2 ** (35 * np.sin(2 * np.pi * 5.5 * t) / 1200)
    phase = 2 * np.pi * np.cumsum(f0) / rate
    x = sum(0.3 / k * np.sin(k * phase) for k in range(1, 5))
    x *= np.minimum(1, t / 0.02)
    if channels == 2:
        x = np.stack([x, 0.8 * x], axis=1)
    return x


work = tempfile.mkdtemp(prefix="velor-windows-")
os.chdir(work)
try:
    # --- The same samples --------------------------------------------------------------------
    inputs = [
        ("mono-44k-pcm16.wav", 44100, 1, "WAV", "PCM_16"),
        ("stereo-48k-pcm24.flac", 48000, 2, "FLAC", "PCM_24"),
        ("mono-8k-pcm16.aiff", 8000, 1, "AIFF", "PCM_16"),
        ("stereo-96k-float.wav", 96000, 2, "WAV", "FLOAT"),
        ("mono-192k-pcm24.wav", 192000, 1, "WAV", "PCM_24"),
        ("mono-22k-u8.wav", 22050, 1, "WAV", "PCM_U8"),
        ("stereo-32k-rf64.wav", 32000, 2, "RF64", "PCM_16"),
        ("mono-16k-pcm16.flac", 16000, 1, "FLAC", "PCM_16"),
    ]
    for name, rate, channels, container, subtype in inputs:
        sf.write(name, voice(rate, 0.6, channels), rate, format=container, subtype=subtype)

    option_rows = [
        [],
        ["--retune", "0"],
        ["--key", "F#", "--scale", "minor", "--bits", "16"],
        ["--scale", "chromatic", "--voice", "soprano", "--bits", "32"],
        ["--notes", "C,D,E,G,A", "--retune", "37.5", "--block", "17"],
        ["--voice", "baritone-bass", "--retune", "100", "--bits", "24"],
        ["--voice", "instrument", "--key", "Bb"],
        ["--notes", "none"],
        # The expression controls run their own arithmetic on every analysis.
        ["--a4", "442", "--hold", "40", "--amount", "70"],
        ["--humanize", "100", "--retune", "12.5", "--scale", "chromatic"],
    ]
    # "Preserve" lays out grains of its own, with a delay of its own per voice type: one row per
    # input, so every rate runs it.
    formant_rows = [
        ["--formant", "preserve"],
        ["--formant", "preserve", "--formant-shift", "-3.5", "--voice", "soprano", "--scale", "chromatic"],
        ["--formant", "preserve", "--formant-shift", "7", "--voice", "instrument", "--key", "E", "--block", "33"],
    ]

    def compare(name, options):
        linux_out, windows_out = "linux-out.wav", "windows-out.wav"
        for f in (linux_out, windows_out):
            if os.path.exists(f):
                os.remove(f)
        a = run_linux(["-q"] + options + [name, linux_out])
        b = run_windows(["-q"] + options + [name, windows_out])
        case = f"{name} {' '.join(options) or '(defaults)'}"
        check(a.returncode == 0, f"linux render of {case}: {a.stderr.decode(errors='replace')}")
        check(b.returncode == 0, f"windows render of {case}: exit {b.returncode} {b.stderr.decode(errors='replace')}")
        if a.returncode == 0 and b.returncode == 0:
            with open(linux_out, "rb") as la, open(windows_out, "rb") as wb:
                check(la.read() == wb.read(), f"{case}: the two renders differ")

    for i, (name, *_rest) in enumerate(inputs):
        for options in (option_rows[i % len(option_rows)], option_rows[(i + 3) % len(option_rows)],
                        formant_rows[i % len(formant_rows)]):
            compare(name, options)

    # The summary, with its timing left out, and the default output name beside the input.
    a = run_linux(["mono-44k-pcm16.wav"])
    os.rename("mono-44k-pcm16-velor.wav", "linux-default.wav")
    b = run_windows(["mono-44k-pcm16.wav"])
    check(os.path.exists("mono-44k-pcm16-velor.wav"), "the Windows renderer's default output name")

    def summary(result):
        """The summary line without the speed, which depends on the machine."""
        return re.sub(r"rendered [0-9.]+x real time", "", result.stdout.decode(errors="replace"))

    check(summary(a) == summary(b), f"the summaries differ:\n{a.stdout!r}\n{b.stdout!r}")

    # The plot is drawn with each system's own font rendering: it must exist and be a PNG.
    b = run_windows(["-q", "--plot", "plot.png", "mono-44k-pcm16.wav", "with-plot.wav"])
    check(b.returncode == 0 and open("plot.png", "rb").read(8) == b"\x89PNG\r\n\x1a\n", "the Windows plot")

    # --- The same refusals -------------------------------------------------------------------
    os.mkdir("a-folder")
    with open("noise.wav", "wb") as f:
        f.write(bytes(np.random.default_rng(7).integers(0, 256, 4000, dtype=np.uint8)))
    whole = open("mono-44k-pcm16.wav", "rb").read()
    with open("truncated.wav", "wb") as f:
        f.write(whole[: len(whole) // 2])
    with open("header-cut.wav", "wb") as f:
        f.write(whole[:30])
    flac = bytearray(open("stereo-48k-pcm24.flac", "rb").read())
    for k in range(len(flac) // 2, len(flac) // 2 + 400):
        flac[k] ^= 0x5A
    with open("damaged.flac", "wb") as f:
        f.write(flac)

    refusals = [
        ["missing.wav"],
        ["a-folder"],
        ["noise.wav", "o.wav"],
        ["truncated.wav", "o.wav"],
        ["header-cut.wav", "o.wav"],
        ["damaged.flac", "o.wav"],
        ["-"],
        ["mono-44k-pcm16.wav", "out.flac"],
        ["--retune", "101", "mono-44k-pcm16.wav", "o.wav"],
        ["--key", "H", "mono-44k-pcm16.wav", "o.wav"],
        ["--bits", "20", "mono-44k-pcm16.wav", "o.wav"],
        ["--block", "0", "mono-44k-pcm16.wav", "o.wav"],
        ["--unknown", "mono-44k-pcm16.wav"],
        ["mono-44k-pcm16.wav", "a-folder/"],
        ["mono-44k-pcm16.wav", "no-such-folder/o.wav"],
        ["mono-44k-pcm16.wav", "mono-44k-pcm16.wav"],
    ]
    for args in refusals:
        a, b = run_linux(["-q"] + args), run_windows(["-q"] + args)
        case = " ".join(args)
        check(a.returncode != 0, f"linux accepted {case}")
        check((a.returncode, a.stderr) == (b.returncode, b.stderr),
              f"{case}: linux {a.returncode} {a.stderr!r}, windows {b.returncode} {b.stderr!r}")
        check(not os.path.exists("o.wav"), f"{case} left o.wav behind")

    # --- What only Windows has ---------------------------------------------------------------
    os.mkdir("sub")
    before = sorted(os.listdir("."))
    original = open("mono-44k-pcm16.wav", "rb").read()
    cwd_windows = "Z:" + os.getcwd().replace("/", "\\")
    spellings = [
        "MONO-44K-PCM16.WAV",
        "sub\\..\\mono-44k-pcm16.wav",
        "sub/../Mono-44k-Pcm16.wav",
        ".\\mono-44k-pcm16.wav",
        cwd_windows + "\\mono-44k-pcm16.wav",
        cwd_windows.lower() + "/MONO-44K-PCM16.wav",
    ]
    for spelling in spellings:
        b = run_windows(["-q", "mono-44k-pcm16.wav", spelling])
        check(b.returncode == 2 and b"is the same file as INPUT" in b.stderr,
              f"output {spelling} for the input: exit {b.returncode} {b.stderr!r}")
        check(sorted(os.listdir(".")) == before, f"{spelling}: files changed to {sorted(os.listdir('.'))}")
        check(open("mono-44k-pcm16.wav", "rb").read() == original, f"{spelling}: the input changed")

    # Names outside ASCII, in and out (and a folder of that kind), give the same samples.
    shutil.copy("mono-44k-pcm16.wav", "Stimme-é-日本.wav")
    os.mkdir("Ausgabe-ü")
    b = run_windows(["-q", "Stimme-é-日本.wav", "Ausgabe-ü\\Ergebnis-ø.wav"])
    check(b.returncode == 0, f"non-ASCII names: exit {b.returncode} {b.stderr!r}")
    if b.returncode == 0:
        check(open("Ausgabe-ü/Ergebnis-ø.wav", "rb").read() == open("linux-default.wav", "rb").read(),
              "the render with non-ASCII names differs from the Linux render")
    b = run_windows(["-q", "Stimme-é-日本.wav"])
    check(os.path.exists("Stimme-é-日本-velor.wav"), f"default output beside a non-ASCII input: {b.stderr!r}")
    leftovers = [n for n in os.listdir(".") if n.startswith(".velor-")]
    check(not leftovers, f"temporary files left behind: {leftovers}")
finally:
    os.chdir("/")
    shutil.rmtree(work, ignore_errors=True)

if failures:
    print(f"{len(failures)} failure(s)")
    sys.exit(1)
print("the Windows renderer matches the Linux renderer")
