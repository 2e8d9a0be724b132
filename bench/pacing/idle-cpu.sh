#!/usr/bin/env bash
# What an idle game costs the processor: an empty room at 60 frames a second, played for FRAMES
# frames headless and, when xvfb-run is installed, in a window on a virtual display. Prints the
# processor time per second of play (user + system, of one core, zorvane alone) beside the pacing
# error: how far each step started from 1/60 s after the one before, by the game's own clock
# (get_timer), at the median, the 99th percentile and the worst. Usage:
#   bench/pacing/idle-cpu.sh [FRAMES]
# FRAMES defaults to 600 (ten seconds). Build zorvane and mkgame first.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
frames=${1:-600}
build="$root/build"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/home"
"$root/bench/pacing/counting-game.sh" "$work/idle.win" 60 "$frames" clock

# Runs the command it is given with its output in a file, and writes the processor time of that
# command alone (not of a virtual display around it) and the wall time it took.
cat >"$work/measure.py" <<'EOF'
import resource, subprocess, sys, time
usage, out = sys.argv[1], sys.argv[2]
start = time.monotonic()
with open(out, "w") as f:
    subprocess.run(sys.argv[3:], check=True, stdout=f, stderr=subprocess.DEVNULL)
wall = time.monotonic() - start
r = resource.getrusage(resource.RUSAGE_CHILDREN)
open(usage, "w").write(f"{r.ru_utime + r.ru_stime} {wall}")
EOF

cat >"$work/report.py" <<'EOF'
import sys
label, usage, out = sys.argv[1:4]
stamps = []
for line in open(out):
    try:
        stamps.append(float(line))
    except ValueError:
        pass
cpu, wall = (float(x) for x in open(usage).read().split())
# The first few steps follow loading and the room's start; pacing is judged after them.
errors = sorted(abs(b - a - 1e6 / 60) for a, b in zip(stamps[5:], stamps[6:]))
if not errors:
    sys.exit(f"{label}: the game printed no clock readings")
pick = lambda q: errors[min(len(errors) - 1, int(q * len(errors)))] / 1000
print(f"{label}: {100 * cpu / wall:.1f} % of a core ({cpu:.2f} s of processor in {wall:.2f} s); pacing error "
      f"median {pick(0.5):.3f} ms, 99th percentile {pick(0.99):.3f} ms, worst {errors[-1] / 1000:.3f} ms")
EOF

play() {
    label=$1
    shift
    "$@" python3 "$work/measure.py" "$work/usage" "$work/out.txt" env HOME="$work/home" "$build/src/zorvane" \
        -game "$work/idle.win"
    python3 "$work/report.py" "$label" "$work/usage" "$work/out.txt"
}

play "headless" env -u DISPLAY -u WAYLAND_DISPLAY
if command -v xvfb-run >/dev/null; then
    play "windowed" xvfb-run -a env SDL_VIDEODRIVER=x11
fi
