#!/usr/bin/env bash
# The built VELOR.vst3 on a mono track with strict I/O in a real Ardour session, rendered with
# Ardour's own headless export: the track must come out corrected onto A3, not silent.
# Usage: ArdourMonoTrackTest.sh <VELOR.vst3> <python3 with numpy and soundfile>
# Exits 77 (skipped) when Ardour is not installed.
set -euo pipefail

bundle="$1"
python="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ardour_libs=/usr/lib/ardour7
if ! command -v ardour7-lua > /dev/null || ! command -v ardour7-export > /dev/null; then
    echo "Ardour 7 is not installed (apt-get install ardour): skipped"
    exit 77
fi

work="$(mktemp -d)"
export_pid=""
cleanup() {
    [ -z "$export_pid" ] || kill "$export_pid" 2> /dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Ardour's settings, caches and plug-in list of its own, holding only the built bundle.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
mkdir -p "$HOME" "$work/vst3"
ln -s "$(cd "$bundle" && pwd)" "$work/vst3/VELOR.vst3"
export VST3_PATH="$work/vst3"
LD_LIBRARY_PATH="$ardour_libs" "$ardour_libs/ardour-vst3-scanner" -q "$work/vst3/VELOR.vst3" \
    || fail "Ardour's scanner refused the bundle"

session="$work/session"
timeout -k 5 120 ardour7-lua "$here/MonoTrackSession.lua" "$session" > "$work/lua.log" 2>&1 || true
grep -F "track:" "$work/lua.log" || { cat "$work/lua.log"; fail "the session was not made"; }
grep -qF "track: strict I/O true; VELOR gets 1 in, 1 out" "$work/lua.log" || fail "not a mono track with strict I/O"

# Three seconds to export: the session range, which a session without regions does not have.
sed -i 's|<Locations/>|<Locations><Location id="1" name="session" start="a0" end="a846720000" flags="IsSessionRange" locked="0" timestamp="0" cue="0"/></Locations>|' \
    "$session/mono.ardour"

# Ardour 7.3's headless export now and then waits forever before it starts, or aborts in its
# own export channels ("double free or corruption" freeing a PortExportChannel); both were seen
# with a session holding no plug-in at all. A stuck or aborted attempt is made again; a fault of
# ours would repeat on every attempt.
rendered="$work/mono.wav"
for attempt in 1 2 3 4 5; do
    rm -f "$rendered"
    ardour7-export -b float -o "$rendered" "$session" mono > "$work/export.log" 2>&1 &
    export_pid=$!
    for ((tenth = 0; tenth < 300; ++tenth)); do
        kill -0 "$export_pid" 2> /dev/null || break
        sleep 0.1
    done
    if kill -0 "$export_pid" 2> /dev/null; then
        kill "$export_pid" 2> /dev/null || true
        wait "$export_pid" 2> /dev/null || true
        export_pid=""
        echo "export attempt $attempt stuck after 30 s; trying again"
        continue
    fi
    status=0
    wait "$export_pid" || status=$?
    export_pid=""
    if [ "$status" -ne 0 ]; then
        echo "export attempt $attempt ended with status $status: $(tail -c 200 "$work/export.log" | tr '\r\n' '  ')"
        rm -f "$rendered"
        continue
    fi
    break
done
[ -f "$rendered" ] || fail "no export in five attempts: $(tail -c 300 "$work/export.log")"

"$python" - "$rendered" << 'PY'
import sys

import numpy as np
import soundfile

audio, rate = soundfile.read(sys.argv[1], always_2d=True)
track = audio[-rate:, 0]  # the last second of the left channel, long after the glide
level = float(np.sqrt(np.mean(track ** 2)))
print("level %.3f (RMS)" % level)
if level < 0.05:
    sys.exit("FAIL: the track is silent")
rising = np.where((track[:-1] <= 0) & (track[1:] > 0))[0]
# Linear interpolation of each upward zero crossing for the period.
exact = rising + track[rising] / (track[rising] - track[rising + 1])
hz = rate * (len(exact) - 1) / (exact[-1] - exact[0])
cents = 1200 * np.log2(hz / 220.0)
print("pitch %.2f Hz, %+.1f cents from A3 (the input was -30 cents)" % (hz, cents))
if abs(cents) > 5:
    sys.exit("FAIL: the track is not on the note")
PY
