#!/usr/bin/env bash
# Makes DEMO.MP2, the demo sound shipped beside the player: a short tune of
# plucked notes over a soft pad, synthesised with sox and encoded to MPEG-1
# layer II with twolame. Run it again only to change the tune.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# melody: note and length in eighths (120 bpm, an eighth is 0.25 s)
melody="C5:2 E5:2 G5:2 C6:2 B4:2 D5:2 G5:4 A4:2 C5:2 E5:2 A5:2 F4:2 A4:2 C5:4
        C5:2 E5:2 G5:2 E5:2 D5:2 G5:2 B5:4 C6:8"
i=0
for n in $melody; do
  note=${n%:*}; len=$(echo "${n#*:} * 0.25" | bc)
  sox -n -r 44100 -c 2 "$tmp/n$(printf %03d $i).wav" synth "$len" pluck "$note" \
      fade 0 "$len" 0.05 gain -6
  i=$((i + 1))
done
sox "$tmp"/n*.wav "$tmp/melody.wav"
dur=$(soxi -D "$tmp/melody.wav")
# a pad of the chords under it: C, G, Am, F, C, G, C
sox -n -r 44100 -c 2 "$tmp/pad.wav" synth "$dur" sine C3 sine E3 sine G3 \
    tremolo 0.5 40 fade 1 "$dur" 2 gain -24
sox -m "$tmp/melody.wav" "$tmp/pad.wav" "$tmp/demo.wav" reverb 30 norm -3
twolame --quiet -b 192 "$tmp/demo.wav" DEMO.MP2
echo "DEMO.MP2: $(soxi -D "$tmp/demo.wav") s, $(stat -c %s DEMO.MP2) bytes"
