#!/usr/bin/env bash
# The built VELOR.lv2 as Debian's LV2 tools see it:
#   1. sord_validate against the LV2 schemas of Debian's lv2-dev finds nothing but the one
#      deliberate departure (lv2:enumeration on the five choices, see the LV2 patches' README);
#   2. lv2info and lilv's description: the class, the maker, the version, both plug-ins and
#      the mono variant's ports; sordi: each choice's labels on the choice's own values;
#   3. jalv on a JACK server of its own (the dummy driver) shows every parameter's value as the
#      plug-in answers it, at the start and after loading a saved state.
# Usage: Lv2ToolsTest.sh <VELOR.lv2> <stereo URI> <mono URI> <minor version> <micro version>
set -euo pipefail

bundle="$1"
stereo="$2"
mono="$3"
minor="$4"
micro="$5"

source "$(dirname "${BASH_SOURCE[0]}")/../support/ScriptSupport.sh"

# The tools find only the built bundle and the bundles of the LV2 standard itself (which name
# the plug-in classes), in a home of their own.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME" "$work/lv2"
ln -s "$bundle" "$work/lv2/VELOR.lv2"
while read -r standardBundle; do
    ln -s "$standardBundle" "$work/lv2/"
done < <(dpkg -L lv2-dev | grep '\.lv2$')
export LV2_PATH="$work/lv2"

# 1. The LV2 schemas Debian ships in lv2-dev, and the bundle's own files.
mapfile -t schemas < <(dpkg -L lv2-dev | grep '\.ttl$')
[ ${#schemas[@]} -gt 20 ] || fail "lv2-dev's schemas are missing (apt-get install lv2-dev)"
sord_validate "${schemas[@]}" "$bundle"/*.ttl > "$work/validate.log" 2>&1 || true
# Each finding is a line "error: ..." or "warning: ..." followed by its subject, predicate and object.
findings="$(awk '/^(error|warning):/ { if (f) print f; f = $0; next } /^[ \t]+[^ \t]/ { f = f " | " $1; next } { if (f) print f; f = "" } END { if (f) print f }' "$work/validate.log")"
expected_findings="$(for id in formant key midiNotes scale voiceType; do
    echo "error: Subject not in domain <http://lv2plug.in/ns/lv2core#Port> | $stereo:$id | http://lv2plug.in/ns/lv2core#portProperty | http://lv2plug.in/ns/lv2core#enumeration"
done)"
[ "$findings" = "$expected_findings" ] || fail "sord_validate found more than the choices' lv2:enumeration:
$findings"

# 2. What a host lists.
lv2info "$stereo" > "$work/lv2info.log" 2>&1 || fail "lv2info does not find $stereo"
grep -q $'^\tName: *VELOR$' "$work/lv2info.log" || fail "the name"
grep -q $'^\tClass: *Pitch Shifter Plugin$' "$work/lv2info.log" || fail "the class is not the pitch shifters'"
grep -q $'^\tAuthor Homepage: *https://kzem.audio$' "$work/lv2info.log" || fail "the maker's web address"
if grep -q 'Author Email' "$work/lv2info.log"; then
    fail "an e-mail address where none is configured"
fi
lv2info -p "$work/description.ttl" "$stereo" > /dev/null 2>&1 || fail "lv2info -p"
grep -q "lv2:minorVersion $minor ;" "$work/description.ttl" || fail "minor version $minor"
grep -q "lv2:microVersion $micro ;" "$work/description.ttl" || fail "micro version $micro"
grep -Eq '(lv2:|lv2core#)PitchPlugin\b' "$work/description.ttl" || fail "no lv2:PitchPlugin in the description"

lv2info "$mono" > "$work/lv2info-mono.log" 2>&1 || fail "lv2info does not find the mono variant $mono"
grep -q $'^\tName: *VELOR Mono$' "$work/lv2info-mono.log" || fail "the mono variant's name"
grep -q $'^\tClass: *Pitch Shifter Plugin$' "$work/lv2info-mono.log" || fail "the mono variant's class"
audio_ports="$(awk '/^\tPort [0-9]+:/ { port = 1; next } port && /AudioPort/ { audio = 1 } port && /InputPort/ { input = 1 } port && /OutputPort/ { output = 1 } /^$/ && port { if (audio) print (input ? "in" : "out"); port = audio = input = output = 0 }' "$work/lv2info-mono.log" | tr '\n' ' ')"
[ "$audio_ports" = "in out " ] || fail "the mono variant's audio ports are: $audio_ports"

# Each choice's labelled values, read from the bundle as triples.
sordi -i turtle -o ntriples "$bundle/dsp.ttl" > "$work/dsp.nt" 2> "$work/sordi.log" || fail "sordi cannot read dsp.ttl"
scale_point() { # <parameter> <label>: the value the bundle gives that label
    awk -v subject="<$stereo:$1>" -v label="\"$2\"" '
        $1 == subject && $2 == "<http://lv2plug.in/ns/lv2core#scalePoint>" { points[$3] = 1 }
        $2 == "<http://www.w3.org/2000/01/rdf-schema#label>" { labels[$1] = substr($0, index($0, $3)); sub(/ \.$/, "", labels[$1]) }
        $2 == "<http://www.w3.org/1999/02/22-rdf-syntax-ns#value>" { values[$1] = $3 }
        END { for (p in points) if (labels[p] == label) { v = values[p]; sub(/^"/, "", v); sub(/".*$/, "", v); print v + 0 } }' "$work/dsp.nt"
}
while read -r id value label; do
    got="$(scale_point "$id" "$label")"
    [ "$got" = "$value" ] || fail "$id \"$label\" is written at '$got', not $value"
done <<'CHOICES'
voiceType 0 Soprano
voiceType 1 Alto/Tenor
voiceType 2 Baritone/Bass
voiceType 3 Instrument
key 0 C
key 5 F
key 11 B
scale 0 Major
scale 1 Minor
scale 2 Chromatic
formant 0 Shift
formant 1 Preserve
CHOICES

# 3. jalv. Its console prints a message-based parameter as the first port's value (0 for every
# plug-in) and never reads what a plug-in sends; jalv's GTK front end shows the parameters and
# its dump (-d) prints each message it takes from the plug-in for them, so it runs on a virtual
# display with jalv's own generic controls.
export JACK_DEFAULT_SERVER="velor-lv2-test-$$"
lifetime=(timeout -k 5 120)
"${lifetime[@]}" jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 > "$work/jackd.log" 2>&1 &
started+=("$!")
jack_wait -w -t 10 > /dev/null 2>&1 || fail "the JACK server did not start"

# The values jalv shows after running for a few seconds, one "id value" line each, in the
# order of the plug-in's parameters (the last message for each wins).
run_jalv() { # <log name> <jalv arguments>...
    local log="$work/$1.log"
    shift
    xvfb-run -a sh -c 'timeout -s INT 8 stdbuf -oL jalv.gtk3 "$@"; true' jalv -g -d --jack-name "velor-$$" "$@" > "$log" 2>&1 || true
    /usr/bin/python3 - "$log" "$stereo" <<'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-8", errors="replace").read()
prefix = sys.argv[2] + ":"
shown = {}
for found in re.finditer(r"^## Plugin => UI \(\d+ bytes\) ##\n(.*?)(?=^## |\Z)", text, re.S | re.M):
    message = found.group(1)
    prop = re.search(r"patch:property <([^>]+)>", message)
    value = re.search(r"patch:value (\S+?)\s*[.;]?\s*$", message, re.M)
    if prop and value and prop.group(1).startswith(prefix):
        raw = value.group(1)
        number = {"true": 1.0, "false": 0.0}.get(raw)
        if number is None:
            number = float(re.sub(r'^"|"(\^\^.*)?$', "", raw))
        shown[prop.group(1)[len(prefix):]] = number
ids = (["voiceType", "retuneMs", "key", "scale"] + ["note%d" % i for i in range(12)] + ["bypass"]
       + ["referencePitch", "noteHold", "correctionAmount", "humanize", "midiNotes", "formant", "formantShift"])
for i in ids:
    print(i, ("%g" % shown[i]) if i in shown else "none")
PY
}

expect_shown() { # <what> <log name> <expected lines> <jalv arguments>...
    local what="$1" log="$2" expected="$3"
    shift 3
    local shown
    shown="$(run_jalv "$log" "$@")"
    grep -q 'UI => Plugin' "$work/$log.log" || fail "jalv did not run the plug-in ($what)"
    [ "$shown" = "$expected" ] || fail "jalv shows other values $what:
$(diff <(echo "$expected") <(echo "$shown"))"
}

expect_shown "at the start" start "$(cat <<'VALUES'
voiceType 1
retuneMs 0
key 0
scale 0
note0 1
note1 0
note2 1
note3 0
note4 1
note5 1
note6 0
note7 1
note8 0
note9 1
note10 0
note11 1
bypass 0
referencePitch 440
noteHold 0
correctionAmount 100
humanize 0
midiNotes 0
formant 0
formantShift 0
VALUES
)" "$stereo"

# A state saved as the plug-in saves it: its parameter tree as the framework's binary XML
# block, in the framework's base-64 text, under the plug-in's state key.
mkdir -p "$work/state"
/usr/bin/python3 - "$stereo" > "$work/state/state.ttl" <<'PY'
import struct, sys
uri = sys.argv[1]
values = {"voiceType": 3, "retuneMs": 25, "key": 5, "scale": 1}
notes = [1, 0, 1, 1, 0, 1, 0, 1, 1, 0, 1, 0]  # F minor
values.update({"note%d" % i: v for i, v in enumerate(notes)})
xml = '<RetunerState uiWidth="750">' + "".join(
    '<PARAM id="%s" value="%s"/>' % (k, v) for k, v in values.items()) + "</RetunerState>"
text = xml.encode("utf-8")
block = struct.pack("<II", 0x21324356, len(text)) + text + b"\0"
table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
bits = int.from_bytes(block, "little")
encoded = "%d.%s" % (len(block), "".join(table[(bits >> (6 * i)) & 63] for i in range((len(block) * 8 + 5) // 6)))
print("""@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .

<>
\ta pset:Preset ;
\tlv2:appliesTo <%s> ;
\tstate:state [
\t\t<%s:StateString> "%s"
\t] .""" % (uri, uri, encoded))
PY

expect_shown "after loading a saved state" restored "$(cat <<'VALUES'
voiceType 3
retuneMs 25
key 5
scale 1
note0 1
note1 0
note2 1
note3 1
note4 0
note5 1
note6 0
note7 1
note8 1
note9 0
note10 1
note11 0
bypass 0
referencePitch 440
noteHold 0
correctionAmount 100
humanize 0
midiNotes 0
formant 0
formantShift 0
VALUES
)" -l "$work/state"

echo "sord_validate, lv2info, sordi and jalv: passed"
