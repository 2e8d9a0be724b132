#!/usr/bin/env bash
# The fixed cost of a frame in a window: an empty WIDTH x HEIGHT room (its colour shown, nothing
# drawn) played for FRAMES frames as fast as the engine goes, in a window on an X virtual frame
# buffer (xvfb-run), so on Mesa's software rasteriser. Prints milliseconds per frame, the best of
# RUNS plays (whole runs, so start-up, about 0.1 s, is spread over the frames), once on one core
# (taskset) and once unpinned. Usage:
#   bench/pacing/empty-frame.sh [FRAMES] [RUNS] [WIDTH] [HEIGHT]
# Defaults: 1000 frames, 3 runs, 1024 x 768. Build zorvane and mkgame first.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
frames=${1:-1000}
runs=${2:-3}
width=${3:-1024}
height=${4:-768}
build="$root/build"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/home"
"$root/bench/pacing/counting-game.sh" "$work/frames.win" 10000 "$frames" quiet "$width" "$height"

# Runs inside the virtual display: plays the game RUNS times with the given prefix, prints the best.
cat >"$work/play.sh" <<'EOF'
#!/usr/bin/env bash
zorvane=$1 game=$2 home=$3 frames=$4 runs=$5 label=$6
shift 6
best=
for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    if ! SDL_VIDEODRIVER=x11 HOME=$home "$@" "$zorvane" -game "$game" >/dev/null 2>&1; then
        echo "$label: the game did not end cleanly" >&2
        exit 1
    fi
    end=$(date +%s%N)
    ms=$(((end - start) / 1000))
    [ -z "$best" ] || [ "$ms" -lt "$best" ] && best=$ms
done
awk -v us="$best" -v n="$frames" -v label="$label" 'BEGIN { printf "%s: %.2f ms a frame\n", label, us / n / 1000 }'
EOF
chmod +x "$work/play.sh"
display="-screen 0 $((width + 256))x$((height + 256))x24 -noreset"
xvfb-run -a -s "$display" "$work/play.sh" "$build/src/zorvane" "$work/frames.win" "$work/home" "$frames" "$runs" \
    "one core" taskset -c 0
xvfb-run -a -s "$display" "$work/play.sh" "$build/src/zorvane" "$work/frames.win" "$work/home" "$frames" "$runs" \
    "unpinned" env
