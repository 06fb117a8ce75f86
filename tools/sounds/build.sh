#!/usr/bin/env bash
# Synthesises the game's twenty sound effects with sox into assets/sounds/ as MP3.
#   bash tools/sounds/build.sh [output-dir]     (default: assets/sounds)
# Every effect starts on its first sample and is peak-normalised: to -1 dBFS, the dense buzz
# of a wrong answer to -5 dBFS so that it is not the loudest sound of the game. The files are
# mono 44.1 kHz VBR MP3 with a LAME header, whose encoder-delay field lets gapless decoders
# (libmpg123, which SDL_mixer uses) start on the first sample instead of 25 ms late.
# sox runs with -R (fixed random numbers) and -D (no dither), and every "random" choice below
# comes from a fixed-seed generator, so reruns give identical files.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
out="${1:-$root/assets/sounds}"
mkdir -p "$out"
command -v sox >/dev/null || { echo "build.sh: sox is missing (scripts/install-deps --content)" >&2; exit 1; }
sox -h 2>/dev/null | grep -qw mp3 || { echo "build.sh: sox cannot write MP3 (libsox-fmt-mp3)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
RATE=44100
S() { sox -R -D -V1 "$@"; }
# A raw mono float WAV of silence-free synth: gen FILE SYNTH-ARGS... [-- EFFECTS...]
gen() { local f="$1"; shift; S -n -r $RATE -c 1 -b 32 -e floating-point "$work/$f.wav" synth "$@"; }
calc() { awk "BEGIN { printf \"%.5f\", $* }"; }

# One tone with a struck, decaying envelope and a few partials: tone FILE LEN FREQ "RATIO:LEVEL ..."
tone() {
  local f="$1" len="$2" freq="$3" partials="$4" args=() i=0 p
  for p in $partials; do
    gen "p$i-$f" "$len" sine "$(calc "$freq * ${p%%:*}")" fade l 0.002 "$len" "$len"
    args+=(-v "${p##*:}" "$work/p$i-$f.wav"); i=$((i + 1))
  done
  if [ $i -eq 1 ]; then S "${args[@]:2}" "$work/$f.wav" vol "${args[1]}"; else S -m "${args[@]}" "$work/$f.wav"; fi
}
# Filtered noise: noise FILE LEN TYPE BAND BEND FADE. "bend" answers only after a short delay,
# so the noise is made 0.1 s longer, the delayed start is cut off and only then faded in;
# fading before the cut would leave a click where the sound begins. BEND is start,cents,length
# from the sound's own start ("-" for none); FADE is the fade effect's arguments.
noise() {
  local f="$1" len="$2" type="$3" band="$4" bend="$5" fade="$6" fx=()
  if [ "$bend" != - ]; then
    IFS=, read -r b0 bc bl <<<"$bend"
    fx=(bend "$(calc "$b0 + 0.1"),$bc,$bl")
  fi
  # shellcheck disable=SC2086  # the fade arguments are meant to split
  gen "$f" "$(calc "$len + 0.1")" "$type" sinc "$band" "${fx[@]}" trim 0.1 "$len" fade $fade
}
# Mix parts starting at given times: mixat OUT "FILE@SECONDS[*LEVEL] ..."
mixat() {
  local o="$1" args=() item file at lvl
  for item in $2; do
    file="${item%%@*}"; at="${item#*@}"; lvl=1
    case "$at" in *\**) lvl="${at#*\*}"; at="${at%\**}" ;; esac
    args+=(-v "$lvl" "|sox -R -D -V1 $work/$file.wav -p pad $at 0")
  done
  if [ ${#args[@]} -eq 3 ]; then S "${args[@]}" "$work/$o.wav"; else S -m "${args[@]}" "$work/$o.wav"; fi
}
# Normalise, cut any leading silence a filter may have left, and encode. The peak is -1 dBFS
# unless a lower one is given for a dense sound that would otherwise stand out as too loud.
finish() {  # WORK-FILE NAME [PEAK-DB]
  S "$work/$1.wav" "$work/n-$2.wav" silence 1 1 0.0005% gain -n "${3:--1}"
  S "$work/n-$2.wav" -C -2 --comment "" "$out/$2.mp3"
  echo "sounds/$2.mp3"
}

# Deterministic generator (a 31-bit LCG) for the applause and the swish variations.
seed=20260
rnd() { seed=$(( (seed * 1103515245 + 12345) % 2147483648 )); RND=$(calc "$seed / 2147483648"); }

# ---- right: a bright rising chime, C6 E6 G6 C7 -------------------------------------------
bell="1:1 2:0.32 3:0.12 4.2:0.06"
tone c6 0.9 1046.5 "$bell"; tone e6 0.9 1318.5 "$bell"; tone g6 1.0 1568 "$bell"; tone c7 1.3 2093 "$bell"
mixat right-dry "c6@0 e6@0.07 g6@0.14 c7@0.21*1.1"
S "$work/right-dry.wav" "$work/right.wav" reverb 25 50 40 gain -3
finish right right

# ---- wrong: two low, detuned buzzes falling in pitch ---------------------------------------
gen bz1 0.17 sawtooth 196 sawtooth mix 199 square mix 98 lowpass 900 fade q 0.004 0.17 0.05
gen bz2 0.34 sawtooth 147 sawtooth mix 150 square mix 73.5 lowpass 800 fade q 0.004 0.34 0.16
mixat wrong-dry "bz1@0 bz2@0.2"
S "$work/wrong-dry.wav" "$work/wrong.wav" overdrive 4 gain -3
finish wrong wrong -5

# ---- sweep: the title's entrance, a rising swoosh that ends in a sparkle -------------------
noise sw-noise 0.75 pinknoise 1200-6000 0.05,900,0.55 "q 0.25 0.75 0.3"
gen sw-tone 0.7 sine 380:1900 fade h 0.2 0.7 0.25
tone sp1 0.5 2637 "1:1 2:0.2"; tone sp2 0.6 3136 "1:1 2:0.2"; tone sp3 0.7 3951 "1:1 2:0.15"
mixat sweep-dry "sw-noise@0*0.9 sw-tone@0*0.35 sp1@0.55*0.5 sp2@0.62*0.45 sp3@0.69*0.4"
S "$work/sweep-dry.wav" "$work/sweep.wav" reverb 30 50 50
finish sweep sweep

# ---- ring: a service-bell ding with a little beating shimmer --------------------------------
tone ring-a 1.5 1760 "1:1 2.76:0.4 5.4:0.15 8.93:0.06"
tone ring-b 1.5 1765.5 "1:0.6"
mixat ring-dry "ring-a@0 ring-b@0"
S "$work/ring-dry.wav" "$work/ring.wav" reverb 20 50 40
finish ring ring

# ---- touches: short pops and clicks, each with its own colour -------------------------------
gen t1 0.09 sine 560:240 fade l 0.001 0.09 0.08            # hint button: round bloop
gen t1h 0.09 sine 1120:480 fade l 0.001 0.09 0.08
mixat touch1 "t1@0 t1h@0*0.25"; finish touch1 touch1
gen t2 0.1 sine 400:160 fade l 0.001 0.1 0.09              # back: a lower, softer pop
gen t2h 0.1 triangle 800:320 fade l 0.001 0.1 0.09
mixat touch2 "t2@0 t2h@0*0.2"; finish touch2 touch2
gen t3 0.07 sine 950:470 fade l 0.001 0.07 0.065           # buttons: a crisp click-pop
gen t3c 0.006 whitenoise highpass 3000 fade l 0 0.006 0.006
mixat touch3 "t3@0 t3c@0*0.35"; finish touch3 touch3
tone t4a 0.06 1320 "1:1 2:0.2"; tone t4b 0.08 1760 "1:1 2:0.2"   # shop row: tick-tock
mixat touch4 "t4a@0 t4b@0.045"; finish touch4 touch4
gen t5 0.12 pluck 640 lowpass 3500 fade l 0 0.12 0.11       # letter tile: a soft wooden tap
gen t5c 0.004 whitenoise sinc 1500-6000 fade l 0 0.004 0.004
mixat touch5 "t5@0 t5c@0*0.3"; finish touch5 touch5

# ---- coinup: the classic two-note coin ------------------------------------------------------
gen ca 0.07 square 987.8 square mix 990 lowpass 5000 fade q 0.001 0.07 0.01
tone cb 0.42 1318.5 "1:1 2:0.3 3:0.12"
gen cbs 0.42 square 1318.5 lowpass 4500 fade l 0.002 0.42 0.42
mixat coin-dry "ca@0*0.5 cb@0.065 cbs@0.065*0.25"
S "$work/coin-dry.wav" "$work/coinup.wav" reverb 15 50 30
finish coinup coinup

# ---- hintup: a quick power-up arpeggio -------------------------------------------------------
parts=""; at=0
for f in 523.3 659.3 784 1046.5 1318.5 1568 2093; do
  tone "h$f" 0.35 "$f" "1:1 2:0.25 3:0.1"; parts+=" h$f@$at*0.8"; at=$(calc "$at + 0.045")
done
mixat hint-dry "$parts"
S "$work/hint-dry.wav" "$work/hintup.wav" reverb 25 50 40
finish hintup hintup

# ---- swishes w1..w6: airy noise sweeps, each a little different ------------------------------
#      name len  band        bend (start,cents,len)  attack
for row in "w1 0.26 800-2500  0.02,1000,0.2   0.09" \
           "w2 0.32 600-2000  0.03,1200,0.26  0.12" \
           "w3 0.22 1500-4500 0.02,-800,0.18  0.07" \
           "w4 0.30 500-1800  0.03,1400,0.24  0.11" \
           "w5 0.28 1200-3500 0.02,-900,0.22  0.10" \
           "w6 0.35 400-1500  0.04,1500,0.28  0.14"; do
  read -r name len band bendspec attack <<<"$row"
  noise "$name-a" "$len" pinknoise "$band" "$bendspec" "q $attack $len $(calc "$len - $attack")"
  noise "$name-b" "$len" whitenoise "${band%-*}-9000" - "h $attack $len $(calc "$len - $attack")"
  mixat "$name" "$name-a@0 $name-b@0*0.12"
  finish "$name" "$name"
done

# ---- spent: the coin counter tapped: a metallic tick and two bright coins --------------------
gen sp-tick 0.02 whitenoise sinc 3000-9000 fade l 0 0.02 0.02
tone sp-c1 0.45 2093 "1:1 2.4:0.3 3.9:0.1"
tone sp-c2 0.55 2637 "1:1 2.4:0.3 3.9:0.1"
mixat spent-dry "sp-tick@0*0.5 sp-c1@0.005 sp-c2@0.085*0.9"
S "$work/spent-dry.wav" "$work/spent.wav" reverb 20 50 40
finish spent spent

# ---- whoosh: the tutorial panel sliding in, deeper and longer than a swish -------------------
noise wh-a 0.7 pinknoise 250-3000 0.1,700,0.4 "q 0.22 0.7 0.48"
noise wh-b 0.7 brownnoise 80-900 - "h 0.24 0.7 0.46"
mixat whoosh "wh-a@0 wh-b@0*0.6"
finish whoosh whoosh

# ---- applause: about 2.5 s of a small crowd clapping ------------------------------------------
# Four clap timbres; each of 18 clappers claps at their own pace with a little jitter.
for v in 0 1 2 3; do
  lo=$((700 + v * 300)); hi=$((3200 + v * 700))
  gen "clap$v" 0.03 whitenoise sinc "$lo-$hi" fade l 0 0.03 0.028
done
tracks=""
for c in $(seq 1 18); do
  rnd; t=$(calc "$RND * 0.12")                  # first clap
  rnd; period=$(calc "0.19 + $RND * 0.09")      # 3.5 to 5 claps a second
  rnd; v=$(awk -v r="$RND" 'BEGIN { printf "%d", r * 4 }')
  list=("|sox -R -D -V1 -n -r $RATE -c 1 -b 32 -e floating-point -p trim 0 $t")
  while awk -v t="$t" 'BEGIN { exit !(t < 2.45) }'; do
    rnd; gap=$(calc "$period * (0.85 + $RND * 0.3) - 0.03")
    rnd; lvl=$(calc "0.55 + $RND * 0.45")
    list+=("|sox -R -D -V1 $work/clap$v.wav -p vol $lvl pad 0 $gap")
    t=$(calc "$t + 0.03 + $gap")
  done
  S "${list[@]}" "$work/clapper$c.wav" trim 0 2.5
  rnd; tracks+=" clapper$c@0*$(calc "0.7 + $RND * 0.3")"
done
gen crowd 2.5 pinknoise sinc 400-5000 tremolo 3.1 30
mixat applause-dry "$tracks crowd@0*0.9"
S "$work/applause-dry.wav" "$work/applause.wav" reverb 40 50 70 trim 0 2.5 fade q 0.06 2.5 0.9
finish applause applause
