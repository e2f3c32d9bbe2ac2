#!/usr/bin/env bash
# The built LV2 bundle as LV2 hosts read it, through Debian's lilv and sord tools:
#   check-lv2-bundle.sh BUNDLE.lv2 URI
# lv2ls finds the plug-in; lv2info reports the instrument class, the author with e-mail and home
# page, the stereo output, the MIDI input and the 20 presets with their titles, and lists the 22
# parameters; the TTL files parse and declare the parameters in table order with their labels, ranges and defaults; sord_validate
# finds nothing beyond the framework's known remarks on its generated TTL.
set -euo pipefail
bundle="$(cd "$1" && pwd)"
uri="$2"
[ -f "$bundle/manifest.ttl" ] || { echo "no manifest.ttl in $bundle" >&2; exit 1; }

fails=0
check() { if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1" >&2; fails=$((fails + 1)); fi; }

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# The LV2 vocabularies themselves (the bundles of the lv2-dev package) give lilv the class
# hierarchy and the extensions' terms, and sord_validate the definitions to check against. Other
# plug-ins in the system and user folders stay out of sight, and so does an installed copy of
# this plug-in (a second bundle with the same URI): the tools see only these bundles and the one
# under test, each linked into a folder of their own.
spec=()
while IFS= read -r path; do
  [ -d "$path" ] && spec+=("$path")
done < <(dpkg -L "lv2-dev:$(dpkg --print-architecture)" 2>/dev/null | grep -E '/lv2/[^/]+\.lv2$')
[ "${#spec[@]}" -gt 0 ] || { echo "FAILED: no LV2 vocabulary bundles (is lv2-dev installed?)" >&2; exit 1; }
mkdir "$scratch/lv2"
for path in "${spec[@]}" "$bundle"; do
  ln -s "$path" "$scratch/lv2/$(basename "$path")"
done
export LV2_PATH="$scratch/lv2"
export HOME="$scratch"

check "lv2ls finds $uri" 'lv2ls | grep -qxF "$uri"'

lv2info "$uri" > "$scratch/info" 2>&1 || { cat "$scratch/info" >&2; echo "FAILED: lv2info" >&2; exit 1; }
check "instrument class" 'grep -qE "^\s*Class:\s+Instrument Plugin$" "$scratch/info"'
check "name and author" 'grep -qE "^\s*Name:\s+Velmo Dralk$" "$scratch/info" && grep -qE "^\s*Author:\s+Ostrel$" "$scratch/info"'
check "author's e-mail and home page" \
  'grep -qE "^\s*Author Email:\s+mailto:velmo-dralk@ostrel\.invalid$" "$scratch/info" && grep -qE "^\s*Author Homepage:\s+https://ostrel\.invalid/velmo-dralk$" "$scratch/info"'
check "state interface" 'grep -q "http://lv2plug.in/ns/ext/state#interface" "$scratch/info"'
check "two audio outputs and no audio input" \
  '[ "$(grep -c "lv2core#AudioPort" "$scratch/info")" -eq 2 ] && [ "$(grep -cE "Symbol:\s+audio_out_[12]$" "$scratch/info")" -eq 2 ] && ! grep -qE "Symbol:\s+audio_in" "$scratch/info"'
titles="$(sed -n '/^\s*Presets:/,/^\s*Port 0:/p' "$scratch/info" | sed -E 's/^\s*(Presets:)?\s*//' | grep -E '^[0-9]{2}\. ' | sort)"
check "20 presets with their titles" '[ "$(wc -l <<< "$titles")" -eq 20 ] && [ "$(head -n 1 <<< "$titles")" = "01. Ostrel Wobble" ] && [ "$(tail -n 1 <<< "$titles")" = "20. Motherboard Melt" ] && grep -qxF "09. Zembro'"'"'s Bounce" <<< "$titles"'

# lilv's own description of the plug-in: the MIDI input and the 22 parameters a host may set.
lv2info -p "$scratch/plugin.ttl" "$uri" > /dev/null
sordi -i turtle -o ntriples "$scratch/plugin.ttl" > "$scratch/plugin.nt" 2>/dev/null
sordi -i turtle -o ntriples "$bundle/dsp.ttl" > "$scratch/dsp.nt" 2>/dev/null
check "MIDI input" 'grep -q "<http://lv2plug.in/ns/ext/atom#supports> <http://lv2plug.in/ns/ext/midi#MidiEvent>" "$scratch/dsp.nt"'
check "22 writable parameters" '[ "$(grep -c "^<$uri> <http://lv2plug.in/ns/ext/patch#writable>" "$scratch/plugin.nt")" -eq 22 ]'

# Every TTL file parses.
for ttl in "$bundle"/*.ttl; do
  check "$(basename "$ttl") parses" 'sordi -i turtle -o ntriples "$ttl" > /dev/null 2>&1'
done

# The parameters in table order, with label, minimum, maximum and default as the TTL writes them.
expected="oscType|Oscillator|0|2|0
pulseWidth|Pulse Width|0.05|0.95|0.5
fmRatio|FM Ratio|0.25|12|2
fmIndex|FM Index|0|24|0
attack|Attack|0.001|4|0.005
decay|Decay|0.001|4|0.15
sustain|Sustain|0|1|0.8
release|Release|0.001|6|0.25
unison|Unison Detune|0|50|0
cutoff|Cutoff|20|20000|12000
resonance|Resonance|0.1|10|0.9
drive|Analog Drive|1|50|1
hardClip|Hard Clip|0|1|0
oversample|Oversampling|0|2|1
bitDepth|Bit Depth|1|16|16
srReduce|SR Reduction|0|1|0
lfoRate|LFO Rate|0.01|40|2
lfoShape|LFO Shape|0|3|0
lfoToCutoff|LFO -> Cutoff|0|1|0
lfoToFm|LFO -> FM Index|0|1|0
outputGain|Output|-48|6|-6
reactiveRoast|Reactive Roast|0|1|1"
actual="$(awk '
  /^plug:[A-Za-z]+$/ { id = substr($1, 6); label = min = max = def = ""; inParam = 1; next }
  inParam && /a lv2:Parameter/ { isParam = 1 }
  inParam && /^\trdfs:label / { sub(/^\trdfs:label "/, ""); sub(/" ;$/, ""); label = $0 }
  inParam && /^\tlv2:default / { def = $2 }
  inParam && /^\tlv2:minimum / { min = $2 }
  inParam && /^\tlv2:maximum / { max = $2 }
  inParam && /^$/ { if (isParam) print id "|" label "|" min "|" max "|" def; inParam = isParam = 0 }
' "$bundle/dsp.ttl")"
check "parameters in table order with labels, ranges and defaults" '[ "$actual" = "$expected" ] || { diff <(echo "$expected") <(echo "$actual") >&2; false; }'

# sord_validate checks the TTL against the vocabularies. The framework's generated TTL draws a few
# remarks that lilv and the hosts ignore; those are known and let through, anything else fails:
#  - doap:maintainer and doap:release on the plug-in, which is not declared a doap:Project;
#  - ui:noUserResize named as the UI's extension data and opts:interface as its optional feature;
#  - lv2:enumeration, a port property, on the choice parameters (patch properties, not ports);
#  - the presets' program-number key, a property that no vocabulary defines or labels.
vocabulary=()
while IFS= read -r -d '' ttl; do vocabulary+=("$ttl"); done < <(find "${spec[@]}" -name '*.ttl' -print0)
sord_validate "${vocabulary[@]}" "$bundle"/*.ttl > "$scratch/validate" 2>&1 || true
grep '^error: ' "$scratch/validate" | sort | uniq -c > "$scratch/errors" || true
unknown="$(grep -vE 'error: (Subject not in domain <http://usefulinc.com/ns/doap#Project>|Object not in range <http://lv2plug.in/ns/lv2core#(ExtensionData|Feature)>|Subject not in domain <http://lv2plug.in/ns/lv2core#Port>|Property <'"$uri"':Program> has no label|Use of undefined property)$' "$scratch/errors" || true)"
undefined="$(grep -A2 '^error: Use of undefined property' "$scratch/validate" | grep -cvE '^(error: Use of undefined property|--|\s+b[0-9]+|\s+'"$uri"':Program)$' || true)"
check "sord_validate: only the framework's known remarks" '[ -z "$unknown" ] && [ "$undefined" -eq 0 ] || { cat "$scratch/validate" >&2; false; }'

[ "$fails" -eq 0 ] || { echo "$fails checks failed" >&2; exit 1; }
echo "all checks passed"
