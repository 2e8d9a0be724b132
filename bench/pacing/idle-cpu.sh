#!/usr/bin/env bash
# What an idle game costs the processor: an empty room at 60 frames a second, played for FRAMES
# frames headless and, when xvfb-run is installed, in a window on a virtual display. Prints the
# processor time per second of play (user + system, of one core, zorvane alone, all its threads)
# beside the pacing error: how far each step started from 1/60 s after the one before, by the
# game's own clock (get_timer), at the median, the 99th percentile and the worst. Play is timed
# from the game's first steps to its last, so loading and shutting down do not count; the whole
# run, start to exit, is printed after it. Usage:
#   bench/pacing/idle-cpu.sh [FRAMES]
# FRAMES defaults to 600 (ten seconds). Build zorvane and mkgame first. With the benchmarks built
# (-DZV_BENCH=ON), the same number of frames of wake_lateness follows: how late the machine woke
# plain sleeps meanwhile, and how late the engine's precise sleep returned.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
frames=${1:-600}
build="$root/build"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/home"
"$root/bench/pacing/counting-game.sh" "$work/idle.win" 60 "$frames" clock

# Runs the command it is given with its output in a file, reading the processor time of that
# command alone (not of a virtual display around it) from /proc every 50 ms. Writes the processor
# and wall time of play, from the first sample past the first WARM steps to the last sample before
# the game's last line, and those of the whole run.
cat >"$work/measure.py" <<'EOF'
import os, resource, subprocess, sys, time
WARM = 30
usage, out = sys.argv[1], sys.argv[2]
tick = os.sysconf("SC_CLK_TCK")

def processor(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / tick

def lines(path):
    with open(path, "rb") as f:
        return f.read().count(b"\n")

start = time.monotonic()
samples = []
with open(out, "w") as f:
    child = subprocess.Popen(sys.argv[3:], stdout=f, stderr=subprocess.DEVNULL)
    while child.poll() is None:
        try:
            samples.append((time.monotonic(), processor(child.pid), lines(out)))
        except (OSError, IndexError, ValueError):
            pass
        time.sleep(0.05)
if child.returncode != 0:
    sys.exit(f"the game ended with status {child.returncode}")
wall = time.monotonic() - start
r = resource.getrusage(resource.RUSAGE_CHILDREN)
total = lines(out)
play = [s for s in samples if WARM <= s[2] < total]
if len(play) < 2:
    sys.exit("the game played too few steps to time")
(t0, c0, _), (t1, c1, _) = play[0], play[-1]
open(usage, "w").write(f"{c1 - c0} {t1 - t0} {r.ru_utime + r.ru_stime} {wall}")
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
cpu, wall, run_cpu, run_wall = (float(x) for x in open(usage).read().split())
# The first few steps follow loading and the room's start; pacing is judged after them.
errors = sorted(abs(b - a - 1e6 / 60) for a, b in zip(stamps[5:], stamps[6:]))
if not errors:
    sys.exit(f"{label}: the game printed no clock readings")
pick = lambda q: errors[min(len(errors) - 1, int(q * len(errors)))] / 1000
print(f"{label}: {100 * cpu / wall:.1f} % of a core in play ({cpu:.2f} s of processor in {wall:.2f} s); pacing "
      f"error median {pick(0.5):.3f} ms, 99th percentile {pick(0.99):.3f} ms, worst {errors[-1] / 1000:.3f} ms; "
      f"whole run {run_cpu:.2f} s of processor in {run_wall:.2f} s")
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
if [ -x "$build/bench/wake_lateness" ]; then
    "$build/bench/wake_lateness" "$frames"
fi
