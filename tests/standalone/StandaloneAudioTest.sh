#!/usr/bin/env bash
# The Standalone app on a virtual display, with a JACK server of its own (the dummy driver, no
# sound card needed) and an ALSA default device that discards the sound into a file:
#   1. the first start while JACK runs plays through JACK: the app's ports appear;
#   2. Ctrl+C quits it and the choice of JACK is saved;
#   3. the next start with no JACK server still comes up, and plays through ALSA.
# Usage: StandaloneAudioTest.sh <standalone executable>
set -euo pipefail

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a "$0" "$@"
fi

app="$1"
source "$(dirname "${BASH_SOURCE[0]}")/../support/ScriptSupport.sh"

# A quit the app handles like a user's: settings are saved on the way out (timeout passes the
# signal on to the app).
quit() {
    kill -INT "$1"
    within 20 sh -c "! kill -0 $1 2>/dev/null" || fail "the app did not quit on Ctrl+C"
    wait "$1" || fail "the app quit with status $?"
}

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME"
# ALSA's null device takes sound as fast as it comes: keep the first megabyte, discard the rest.
cat > "$HOME/.asoundrc" <<ALSA
pcm.!default {
    type file
    slave.pcm "null"
    file "| exec sh -c 'head -c 1000000 > $work/alsa.raw; exec cat > /dev/null'"
    format "raw"
}
ALSA
export JACK_DEFAULT_SERVER="velor-test-$$"

# 1. JACK runs: the first start picks it over ALSA's default device.
# Everything started here ends on its own after two minutes, whatever happens to this script.
lifetime=(timeout -k 5 120)
"${lifetime[@]}" jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 > "$work/jackd.log" 2>&1 &
jack=$!
started+=("$jack")
jack_wait -w -t 10 > /dev/null 2>&1 || fail "the JACK server did not start"

"${lifetime[@]}" "$app" > "$work/first-start.log" 2>&1 &
first=$!
started+=("$first")
within 30 sh -c 'jack_lsp 2>/dev/null | grep -qx "VELOR:out_1"' || fail "no JACK ports from the app"
ports="$(jack_lsp 2>/dev/null | grep '^VELOR:' | tr '\n' ' ')"
[ "$ports" = "VELOR:in_1 VELOR:in_2 VELOR:out_1 VELOR:out_2 " ] || fail "unexpected JACK ports: $ports"

# 2. Ctrl+C: the app quits and remembers JACK.
quit "$first"
grep -q 'deviceType="JACK"' "$HOME/.config/VELOR.settings" || fail "the JACK choice was not saved"

# 3. No JACK server: the app still starts, and sound goes out through ALSA.
kill "$jack"
wait "$jack" 2>/dev/null || true
rm -f "$work/alsa.raw"
"${lifetime[@]}" "$app" > "$work/second-start.log" 2>&1 &
second=$!
started+=("$second")
within 30 sh -c "[ \$(stat -c %s '$work/alsa.raw' 2>/dev/null || echo 0) -gt 65536 ]" || fail "no sound through ALSA"
kill -0 "$second" 2>/dev/null || fail "the app ended"
quit "$second"
echo "JACK first, ALSA without a JACK server: passed"
