#!/usr/bin/env bash
# The fixed cost of a frame in a window: an empty WIDTH x HEIGHT room (its colour shown, nothing
# drawn) played for FRAMES frames as fast as the engine goes, in a window on an X virtual frame
# buffer (xvfb-run), so on Mesa's software rasteriser; beside it, on the same display, the least a
# frame can cost: a program that clears a window of the same size and swaps (clear_and_swap).
# Prints milliseconds per frame of each, the best of RUNS plays (whole runs, so start-up, about
# 0.1 s, is spread over the frames), and the engine's over the plain program's, once on one core
# (taskset) and once unpinned; then the same beyond start-up: the best play of 2 frames taken from
# the best of FRAMES, over FRAMES - 2. Usage:
#   bench/pacing/empty-frame.sh [FRAMES] [RUNS] [WIDTH] [HEIGHT]
# Defaults: 1000 frames, 3 runs, 1024 x 768. Build zorvane, mkgame and the benchmarks
# (-DZV_BENCH=ON) first. empty-frame-counts.sh counts what the same frames do (instructions, cache
# misses, context switches, OpenGL calls), which a busy machine does not move as it moves times.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
frames=${1:-1000}
runs=${2:-3}
width=${3:-1024}
height=${4:-768}
build="$root/build"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

. "$root/bench/pacing/empty-frame-games.sh" empty-frame

# Runs inside the virtual display: plays each of the four RUNS times under the given prefix (taskset
# or env), one after the other in turn, so that a machine whose load moves meanwhile weighs on both
# programs alike, and prints the best of each, in milliseconds a frame, and their ratio.
cat >"$work/play.sh" <<'PLAY'
#!/usr/bin/env bash
set -euo pipefail
frames=$1 runs=$2 label=$3
shift 3
# time_of WHAT COMMAND...: the wall time of one run of the command, in microseconds.
time_of() {
    local what=$1 start end
    shift
    start=$(date +%s%N)
    if ! "$@" >/dev/null 2>&1; then
        echo "$label: $what did not end cleanly" >&2
        exit 1
    fi
    end=$(date +%s%N)
    echo $(((end - start) / 1000))
}
# least BEST US: the smaller, an empty BEST counting as none.
least() { if [ -z "$1" ] || [ "$2" -lt "$1" ]; then echo "$2"; else echo "$1"; fi; }
engine= plain= engine_start= plain_start=
for _ in $(seq "$runs"); do
    us=$(time_of "the engine" env SDL_VIDEODRIVER=x11 HOME="$HOME_FOR_GAME" "$@" "$ZORVANE" -game "$GAME")
    engine=$(least "$engine" "$us")
    us=$(time_of "clear_and_swap" env SDL_VIDEODRIVER=x11 "$@" "$CLEAR_AND_SWAP" "$frames" "$WIDTH" "$HEIGHT")
    plain=$(least "$plain" "$us")
    us=$(time_of "the engine" env SDL_VIDEODRIVER=x11 HOME="$HOME_FOR_GAME" "$@" "$ZORVANE" -game "$START_GAME")
    engine_start=$(least "$engine_start" "$us")
    us=$(time_of "clear_and_swap" env SDL_VIDEODRIVER=x11 "$@" "$CLEAR_AND_SWAP" 2 "$WIDTH" "$HEIGHT")
    plain_start=$(least "$plain_start" "$us")
done
awk -v e="$engine" -v p="$plain" -v es="$engine_start" -v ps="$plain_start" -v n="$frames" -v label="$label" 'BEGIN {
    printf "%s: empty room %.2f ms a frame, clear and swap %.2f ms a frame, engine / plain = %.2fx\n",
        label, e / n / 1000, p / n / 1000, e / p
    printf "%s, beyond start-up (%.0f and %.0f ms): empty room %.2f ms a frame, clear and swap %.2f ms a frame, engine / plain = %.2fx\n",
        label, es / 1000, ps / 1000, (e - es) / (n - 2) / 1000, (p - ps) / (n - 2) / 1000, (e - es) / (p - ps) }'
PLAY
chmod +x "$work/play.sh"
export ZORVANE="$build/src/zorvane" GAME="$work/frames.win" START_GAME="$work/start.win" HOME_FOR_GAME="$work/home"
export CLEAR_AND_SWAP="$build/bench/clear_and_swap" WIDTH="$width" HEIGHT="$height"
display="-screen 0 $((width + 256))x$((height + 256))x24 -noreset"
xvfb-run -a -s "$display" "$work/play.sh" "$frames" "$runs" "one core" taskset -c 0
xvfb-run -a -s "$display" "$work/play.sh" "$frames" "$runs" "unpinned" env
