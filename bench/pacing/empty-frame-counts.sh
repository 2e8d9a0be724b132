#!/usr/bin/env bash
# What an empty windowed frame does, counted rather than timed, so that a busy machine moves none of
# it: the engine's empty WIDTH x HEIGHT room beside clear_and_swap on the same virtual display
# (xvfb-run), as in empty-frame.sh. Each count is per frame: a play of FRAMES frames less a play of 2,
# over FRAMES - 2, so start-up and loading drop out.
#   - instructions, first-level instruction-cache misses and data read misses of the whole process,
#     counted by callgrind with Mesa's rasteriser on the calling thread (LP_NUM_THREADS=0), so that
#     one thread does the frame's work and the driver's clear counts as it would on its own threads;
#     the lines a frame reads into a cache it left cold are what it pays for again when the system
#     moves it to another processor;
#   - context switches and processor migrations of all the process's threads (perf stat, with
#     llvmpipe's own threads as it starts them), when perf can count them;
#   - OpenGL calls (apitrace, when installed), over the frames after the third.
# Usage:
#   bench/pacing/empty-frame-counts.sh [FRAMES] [WIDTH] [HEIGHT]
# Defaults: 202 frames, 1024 x 768. Build zorvane, mkgame and the benchmarks (-DZV_BENCH=ON) first.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
frames=${1:-202}
width=${2:-1024}
height=${3:-768}
build="$root/build"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

. "$root/bench/pacing/empty-frame-games.sh" empty-frame-counts
mkdir -p "$work/bin" "$work/lib/zorvane"
# Valgrind cannot read the build's split debug information: stripped copies, laid out as the build
# lays them out, run the same code.
objcopy --strip-debug "$build/src/zorvane" "$work/bin/zorvane"
for module in "$build"/lib/zorvane/*.so; do
    objcopy --strip-debug "$module" "$work/lib/zorvane/$(basename "$module")"
done

cat >"$work/count.sh" <<'COUNT'
#!/usr/bin/env bash
set -euo pipefail
cd "$WORK"
# run NAME FRAMES: the engine's play or clear_and_swap's of that many frames, under the prefix given.
run() {
    local name=$1 count=$2
    shift 2
    if [ "$name" = engine ]; then
        local game=frames.win
        if [ "$count" = 2 ]; then game=start.win; fi
        env SDL_VIDEODRIVER=x11 HOME="$WORK/home" "$@" "$WORK/bin/zorvane" -game "$WORK/$game"
    else
        env SDL_VIDEODRIVER=x11 "$@" "$CLEAR_AND_SWAP" "$count" "$WIDTH" "$HEIGHT"
    fi
}
# The "summary:" line of a callgrind profile: Ir Dr Dw I1mr D1mr D1mw ILmr DLmr DLmw.
summary() { sed -n 's/^summary: //p' "$1"; }
for name in engine plain; do
    for count in 2 "$FRAMES"; do
        run "$name" "$count" env LP_NUM_THREADS=0 valgrind --tool=callgrind --cache-sim=yes \
            --callgrind-out-file="$WORK/$name-$count.cg" >/dev/null 2>&1
    done
    read -r -a few <<<"$(summary "$WORK/$name-2.cg")"
    read -r -a many <<<"$(summary "$WORK/$name-$FRAMES.cg")"
    awk -v name="$name" -v n=$((FRAMES - 2)) -v ir=$((many[0] - few[0])) -v i1=$((many[3] - few[3])) \
        -v d1=$((many[4] - few[4])) 'BEGIN {
        printf "%s: %.0f instructions, %.0f instruction-cache misses, %.0f data read misses a frame\n",
            name, ir / n, i1 / n, d1 / n }'
    if perf stat -x, -e context-switches true >/dev/null 2>&1; then
        switches=()
        for count in 2 "$FRAMES"; do
            line=$(run "$name" "$count" perf stat -x, -e context-switches,cpu-migrations 2>&1 >/dev/null |
                awk -F, '$3 == "context-switches" { s = $1 } $3 == "cpu-migrations" { m = $1 } END { print s, m }')
            switches+=($line)
        done
        awk -v name="$name" -v n=$((FRAMES - 2)) -v s=$((switches[2] - switches[0])) \
            -v m=$((switches[3] - switches[1])) 'BEGIN {
            printf "%s: %.1f context switches, %.1f migrations a frame (of this run: they follow the load)\n",
                name, s / n, m / n }'
    fi
    if command -v apitrace >/dev/null 2>&1; then
        run "$name" "$FRAMES" apitrace trace -o "$WORK/$name.trace" >/dev/null 2>&1
        apitrace dump --color=never "$WORK/$name.trace" | awk -v name="$name" '
            /^[0-9]+ / { if (swaps >= 3 && swaps < 13) calls++ }
            /SwapBuffers\(/ { swaps++ }
            END { printf "%s: %.1f OpenGL calls a frame, the swap with them\n", name, calls / 10 }'
    fi
done
COUNT
chmod +x "$work/count.sh"
export WORK="$work" FRAMES="$frames" WIDTH="$width" HEIGHT="$height" CLEAR_AND_SWAP="$build/bench/clear_and_swap"
xvfb-run -a -s "-screen 0 $((width + 256))x$((height + 256))x24 -noreset" "$work/count.sh"
