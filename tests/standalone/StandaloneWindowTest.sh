#!/usr/bin/env bash
# The Standalone app's window on a virtual display, driven by real X events as a user drives it:
# a click on the product name opens the info panel, a click on its DARK MODE switch writes the
# setting and the app's window takes the dark skin's height at the same width; sizes asked for
# from outside (there is no window manager here to refuse them) end inside the window's limits.
# Usage: StandaloneWindowTest.sh <standalone executable>
set -euo pipefail

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

app="$1"
source "$(dirname "${BASH_SOURCE[0]}")/../support/ScriptSupport.sh"

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME"
# No sound card and no JACK here: ALSA's null device takes the sound.
cat > "$HOME/.asoundrc" <<ALSA
pcm.!default {
    type null
}
ALSA
look="$XDG_CONFIG_HOME/VELOR/Look.txt"

timeout -k 5 120 "$app" > "$work/app.log" 2>&1 &
pid=$!
started+=("$pid")

window="$(within 30 xdotool search --onlyvisible --name '^VELOR$' 2>/dev/null | head -1)" || true
[ -n "$window" ] || fail "the app's window did not appear"

# The window's inner size: the editor sits at its bottom, framed on the left, right and bottom by
# the same border, with the title bar (and any notice) above it.
size() { xdotool getwindowgeometry --shell "$window" | sed -n "s/^$1=//p"; }
editor_origin() {
    local w h border
    w="$(size WIDTH)" h="$(size HEIGHT)"
    border=$(((w - 750) / 2))
    echo "$border $((h - border - $1))"
}

# The window opens 750 wide with the light skin (750 x 560); the framework may still add its
# notice above the editor, so the size is read once it has held still for half a second.
geometry=""
for ((i = 0; i < 40; ++i)); do
    now="$(size WIDTH)x$(size HEIGHT)"
    [ "$now" = "$geometry" ] && break
    geometry="$now"
    sleep 0.5
done
[ "$(size WIDTH)" -ge 750 ] || fail "the window is narrower than the editor: $geometry"

# A point given in design units (2400 wide: 0.3125 pixels per unit at 750), in window pixels.
# The editor is found from the window's bottom edge at each click: a notice the framework adds
# above it late (once the audio device is open) moves it down.
click() {
    local ex ey
    read -r ex ey <<< "$(editor_origin 560)"
    local x=$((ex + ($1 * 3125 + 5000) / 10000)) y=$((ey + ($2 * 3125 + 5000) / 10000))
    xdotool mousemove --window "$window" "$x" "$y" click 1
}

# The product name, then DARK MODE on the card's bottom row (the card's top is at 446).
click 350 174
sleep 1
height_before="$(size HEIGHT)"
click 1523 1268
look_is() { [ "$(cat "$look" 2>/dev/null)" = "$1" ]; }
height_is() { [ "$(size HEIGHT)" -eq "$1" ]; }
within 10 look_is dark || fail "DARK MODE wrote no setting (window $geometry at first, $(size WIDTH)x$(size HEIGHT) now)"

# Same width, the dark skin's height: 509 instead of 560.
within 10 height_is $((height_before - 51)) \
    || fail "the window did not take the dark skin's height (was $height_before, now $(size HEIGHT))"
kill -0 "$pid" 2>/dev/null || fail "the app ended"

# Sizes beyond the limits, asked for when the window is at a limit already (the editor's size
# then does not change) and from inside them. Each must end, and stay, at the limit.
border=$((($(size WIDTH) - 750) / 2))
width_is() { [ "$(size WIDTH)" -eq "$1" ]; }
holds_at() {
    within 10 width_is "$1" || return 1
    sleep 1
    width_is "$1" && [ "$(size HEIGHT)" -eq "$2" ]
}
xdotool windowsize "$window" $((1500 + 2 * border)) 1400
within 10 width_is $((1500 + 2 * border)) || fail "the window did not take the largest size"
sleep 1
largest="$(size HEIGHT)"
minimum_height=""
for request in "1600 1082" "$((1508 + 2 * border)) 1184" "300 200" "300 200" "2000 2000"; do
    read -r w h <<< "$request"
    xdotool windowsize "$window" "$w" "$h"
    if [ "$w" -ge 1500 ]; then
        holds_at $((1500 + 2 * border)) "$largest" \
            || fail "asked for $w x $h, the window is $(size WIDTH)x$(size HEIGHT), not at the largest size"
    else
        within 10 width_is $((450 + 2 * border)) || fail "asked for $w x $h, the window is $(size WIDTH)x$(size HEIGHT)"
        sleep 1
        minimum_height="${minimum_height:-$(size HEIGHT)}"
        holds_at $((450 + 2 * border)) "$minimum_height" \
            || fail "asked for $w x $h, the window is $(size WIDTH)x$(size HEIGHT), not at the smallest size"
    fi
done
kill -0 "$pid" 2>/dev/null || fail "the app ended"
echo "info panel, dark mode and size limits in the Standalone app: passed"
