#!/usr/bin/env bash
# Frame pacing under load: plays the demo for FRAMES frames (60 a second) headless, once on an idle
# machine and once with every core busy (stress-ng when installed, else one busy shell loop per
# core), and prints the frames per second delivered in each case. Usage:
#   bench/pacing/frame-pacing.sh [FRAMES]      (default 600; build zorvane and mkgame first)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
frames=${1:-600}
build="$root/build"
work=$(mktemp -d)
trap 'rm -rf "$work"; [ -n "${load_pids:-}" ] && kill $load_pids 2>/dev/null || true' EXIT
"$build/tools/mkgame" "$root/demo" -o "$work/data.win" >/dev/null

play() {
    local start end
    start=$(date +%s.%N)
    XDG_DATA_HOME="$work/data" "$build/src/zorvane" -game "$work/data.win" -frames "$frames" >/dev/null 2>&1
    end=$(date +%s.%N)
    python3 -c "import sys; s=float(sys.argv[2])-float(sys.argv[1]); print(f'{sys.argv[3]}: {int(sys.argv[4])/s:.1f} frames/s ({s:.2f} s for {sys.argv[4]} frames)')" \
        "$start" "$end" "$1" "$frames"
}

play "idle"
load_pids=""
if command -v stress-ng >/dev/null; then
    stress-ng --cpu "$(nproc)" --quiet &
    load_pids=$!
else
    for _ in $(seq "$(nproc)"); do
        (while :; do :; done) &
        load_pids="$load_pids $!"
    done
fi
sleep 1
play "every core busy"
