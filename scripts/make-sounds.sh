#!/usr/bin/env bash
# Makes the three interface sounds ("sent", "thinking", "finished") as short MP3 files.
# Usage: scripts/make-sounds.sh <output folder>
# Synthesised with sox (soft sine tones with fades), encoded with lame; no outside samples.
set -euo pipefail

out="${1:?usage: make-sounds.sh <output folder>}"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

tone() { # name, sox synth arguments...
  local name="$1"; shift
  sox -q -n -r 44100 -c 1 -b 16 "$work/$name.wav" "$@"
}

# sent: a quick rising two-note chirp.
tone sent_a synth 0.07 sine 880 fade q 0.005 0.07 0.03 vol 0.45
tone sent_b synth 0.10 sine 1318.5 fade q 0.005 0.10 0.07 vol 0.40
sox -q "$work/sent_a.wav" "$work/sent_b.wav" "$work/sent.wav"

# thinking: a soft, low pulse pair.
tone think_a synth 0.12 sine 523.25 sine 784 fade h 0.02 0.12 0.08 vol 0.30
tone think_gap trim 0 0.04
sox -q "$work/think_a.wav" "$work/think_gap.wav" "$work/think_a.wav" "$work/thinking.wav"

# finished: a gentle three-note major arpeggio with a tail.
tone fin_a synth 0.09 sine 659.25 fade q 0.005 0.09 0.04 vol 0.40
tone fin_b synth 0.09 sine 830.61 fade q 0.005 0.09 0.04 vol 0.40
tone fin_c synth 0.28 sine 987.77 fade q 0.005 0.28 0.22 vol 0.40
sox -q "$work/fin_a.wav" "$work/fin_b.wav" "$work/fin_c.wav" "$work/finished.wav" reverb 20

for name in sent thinking finished; do
  lame --quiet --preset voice -m m "$work/$name.wav" "$out/$name.mp3"
done
