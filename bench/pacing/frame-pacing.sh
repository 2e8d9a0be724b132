#!/usr/bin/env bash
# Frame pacing under load: plays the demo for FRAMES frames (its rooms run at 60 a second) headless,
# once on an idle machine and once with a CPU-bound background load (stress-ng, installed by
# scripts/install-deps; else busy shell loops), beside a plain loop paced by sleeping to absolute
# deadlines at 60 a second under the same load. Prints the frames per second delivered. Usage:
#   bench/pacing/frame-pacing.sh [FRAMES] [LOAD]
# FRAMES defaults to 600; LOAD is the number of busy workers, by default two per core. Build zorvane
# and mkgame first. Extra zorvane arguments may follow in ZV_PACING_ARGS (e.g. "-sleepmargin 10").
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
frames=${1:-600}
load=${2:-$((2 * $(nproc)))}
build="$root/build"
work=$(mktemp -d)
load_pids=""
stop_load() {
    [ -n "$load_pids" ] && kill $load_pids 2>/dev/null || true
    load_pids=""
}
trap 'stop_load; rm -rf "$work"' EXIT
"$build/tools/mkgame" "$root/demo" -o "$work/data.win" >/dev/null

# Reads the demo's standard output and times it from its greeting (its global initialisation, just
# before the first room) to its closing line (in its last frame), so neither loading nor shutting
# down counts.
timer='
import sys, time
frames = int(sys.argv[1]); label = sys.argv[2]
first = end = None
for line in sys.stdin:
    if line.startswith("Hello from"):
        first = time.monotonic()
    elif line.startswith("Demo over"):
        end = time.monotonic()
s = end - first if first and end else 0
print(f"{label}: {frames / s if s > 0 else 0:.1f} frames/s ({s:.2f} s for {frames} frames)")
'

# The yardstick: a loop that does no work and sleeps to absolute deadlines 1/60 s apart.
plain='
import sys, time
frames = int(sys.argv[1]); label = sys.argv[2]
period = 1 / 60
start = time.monotonic()
deadline = start
for _ in range(frames):
    deadline += period
    wait = deadline - time.monotonic()
    if wait > 0:
        time.sleep(wait)
s = time.monotonic() - start
print(f"{label}: {frames / s:.1f} frames/s ({s:.2f} s for {frames} frames)")
'

play() {
    # shellcheck disable=SC2086
    XDG_DATA_HOME="$work/data" "$build/src/zorvane" -game "$work/data.win" -frames "$frames" ${ZV_PACING_ARGS:-} \
        2>/dev/null | python3 -c "$timer" "$frames" "$1"
}

start_load() {
    if command -v stress-ng >/dev/null; then
        stress-ng --cpu "$load" --quiet &
        load_pids=$!
    else
        for _ in $(seq "$load"); do
            (while :; do :; done) &
            load_pids="$load_pids $!"
        done
    fi
    sleep 1
}

echo "$(nproc) cores, background load of $load CPU-bound workers"
play "demo, idle"
python3 -c "$plain" "$frames" "plain sleep-paced loop, idle"
start_load
play "demo, loaded"
python3 -c "$plain" "$frames" "plain sleep-paced loop, loaded"
stop_load
