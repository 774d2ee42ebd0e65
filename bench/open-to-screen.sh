#!/usr/bin/env bash
# Opening a huge picture named on the command line as a user sees it: from the
# process's start to the picture on the screen (quorvel-screen-watch polls the
# X server for the colour of the picture's top left block), against
# `quorvel-cut --info` decoding the same file, runs alternating. Budget 1.2.
# Usage: bash bench/open-to-screen.sh [BUILD_DIR] [RUNS] [PICTURE.png]
#   A picture given must be 8-bit and have a #13579b block at its top left;
#   by default a 12000 x 9000 RGB PNG is made with ImageMagick (about 15 s).
# Starts its own Xvfb when DISPLAY is not set.
set -euo pipefail
build=${1:-build}
runs=${2:-5}
picture=${3:-}
colour=13579b
work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
    for n in $(seq 91 120); do
        [ -e "/tmp/.X11-unix/X$n" ] || break
    done
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    export DISPLAY=":$n"
    for _ in $(seq 1 50); do
        xdpyinfo >/dev/null 2>&1 && break
        sleep 0.1
    done
fi

if [ -z "$picture" ]; then
    picture="$work/huge.png"
    convert -size 3000x2250 gradient:red-blue -attenuate 0.5 +noise Uniform -scale 400% \
        -fill "#$colour" -draw 'rectangle 0,0 255,255' -depth 8 -alpha off "PNG24:$picture"
fi

# The program from a folder of its own, so its settings are fresh ones.
mkdir -p "$work/program"
install -m 755 "$build/bin/quorvel" "$work/program/quorvel"

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: >"$work/program.txt"
: >"$work/decode.txt"
for _ in $(seq 1 "$runs"); do
    "$build/bench/quorvel-screen-watch" "$colour" 60 "$work/program/quorvel" "$picture" \
        >>"$work/program.txt"
    start=$(date +%s.%N)
    "$build/bin/quorvel-cut" --info "$picture" >/dev/null
    awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.3f\n", b - a }' >>"$work/decode.txt"
done
if grep -q timeout "$work/program.txt"; then
    echo "open to screen: the picture never showed" >&2
    exit 1
fi
program=$(median <"$work/program.txt")
decode=$(median <"$work/decode.txt")
echo "program runs (s): $(tr '\n' ' ' <"$work/program.txt")"
echo "decode runs (s):  $(tr '\n' ' ' <"$work/decode.txt")"
awk -v p="$program" -v d="$decode" 'BEGIN {
    r = p / d
    printf "open to screen: %.3f s against the decode %.3f s, ratio %.2f, budget 1.20: %s\n",
        p, d, r, r <= 1.2 ? "OK" : "OVER"
}'
