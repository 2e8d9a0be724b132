#!/usr/bin/env bash
# What an idle game costs the processor: an empty WIDTH x HEIGHT room at 60 frames a second, played
# for FRAMES frames headless and in a window on an X virtual frame buffer (xvfb-run), beside the
# least a paced window can cost: clear_and_swap clearing a window of the same size and pacing itself
# to 60 frames a second with plain absolute sleeps. The three take turns for ROUNDS rounds, each run
# pinned to one core (taskset; ZV_PIN_CPU chooses it, the last by default; the sampler that times
# them runs on the next) and all windows on one virtual display, so that a machine whose load moves
# meanwhile weighs on each alike.
# Each run prints the processor time per second of play (user + system, of one core, that program
# alone, all its threads) beside the pacing error: how far each frame started from 1/60 s after the
# one before, by the program's own clock (the game's get_timer), at the median, the 99th percentile
# and the worst. Play is timed from the first steps to the last, so loading and shutting down do not
# count; the whole run, start to exit, is printed after it. Then the median of the rounds of each,
# and the windowed game's processor time and 99th percentile over the plain program's. Usage:
#   bench/pacing/idle-cpu.sh [FRAMES] [ROUNDS] [WIDTH] [HEIGHT]
# Defaults: 600 frames (ten seconds), 3 rounds, 640 x 480. Build zorvane, mkgame and the benchmarks
# (-DZV_BENCH=ON) first; wake_lateness then follows: how late the machine woke plain sleeps, and how
# late the engine's precise sleep returned.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
frames=${1:-600}
rounds=${2:-3}
width=${3:-640}
height=${4:-480}
build="$root/build"
cpu=${ZV_PIN_CPU:-$(($(nproc) - 1))}
sampler_cpu=$(((cpu + 1) % $(nproc)))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ ! -x "$build/bench/clear_and_swap" ]; then
    echo "idle-cpu: build the benchmarks first (-DZV_BENCH=ON): $build/bench/clear_and_swap is missing" >&2
    exit 1
fi
if ! command -v xvfb-run >/dev/null; then
    echo "idle-cpu: xvfb-run is needed for the windowed runs" >&2
    exit 1
fi
mkdir -p "$work/home"
"$root/bench/pacing/counting-game.sh" "$work/idle.win" 60 "$frames" clock "$width" "$height"

# Runs the command it is given with its output in a file, reading the processor time of that
# command alone (not of a virtual display around it) from /proc every 50 ms. Writes the processor
# and wall time of play, from the first sample past the first WARM frames to the last sample before
# the last line, and those of the whole run.
cat >"$work/measure.py" <<'PY'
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
    sys.exit(f"the program ended with status {child.returncode}")
wall = time.monotonic() - start
r = resource.getrusage(resource.RUSAGE_CHILDREN)
total = lines(out)
play = [s for s in samples if WARM <= s[2] < total]
if len(play) < 2:
    sys.exit("the program played too few frames to time")
(t0, c0, _), (t1, c1, _) = play[0], play[-1]
open(usage, "w").write(f"{c1 - c0} {t1 - t0} {r.ru_utime + r.ru_stime} {wall}")
PY

# Prints one run's figures and adds "LABEL CPU% P99" to the results.
cat >"$work/report.py" <<'PY'
import sys
label, usage, out, results = sys.argv[1:5]
stamps = []
for line in open(out):
    try:
        stamps.append(float(line))
    except ValueError:
        pass
cpu, wall, run_cpu, run_wall = (float(x) for x in open(usage).read().split())
# The first few frames follow loading and the room's start; pacing is judged after them.
errors = sorted(abs(b - a - 1e6 / 60) for a, b in zip(stamps[5:], stamps[6:]))
if not errors:
    sys.exit(f"{label}: the program printed no clock readings")
pick = lambda q: errors[min(len(errors) - 1, int(q * len(errors)))] / 1000
share = 100 * cpu / wall
# A frame that starts late shows twice: its own interval long, the next one short.
over = sum(1 for e in errors if e > 1000)
print(f"{label}: {share:.1f} % of a core in play ({cpu:.2f} s of processor in {wall:.2f} s); pacing "
      f"error median {pick(0.5):.3f} ms, 99th percentile {pick(0.99):.3f} ms, worst {errors[-1] / 1000:.3f} ms, "
      f"{over} of {len(errors)} over 1 ms; whole run {run_cpu:.2f} s of processor in {run_wall:.2f} s")
open(results, "a").write(f"{label.split(',')[0]} {share} {pick(0.99)}\n")
PY

# The medians of each program's rounds, and the windowed game over the plain program.
cat >"$work/summary.py" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    label, share, p99 = line.split()
    rows.setdefault(label, []).append((float(share), float(p99)))
median = {k: (statistics.median(s for s, _ in v), statistics.median(p for _, p in v)) for k, v in rows.items()}
for label, (share, p99) in median.items():
    print(f"median of {len(rows[label])} rounds, {label}: {share:.1f} % of a core, pacing error 99th percentile {p99:.3f} ms")
if "windowed" in median and "clear-and-swap" in median:
    (gs, gp), (ps, pp) = median["windowed"], median["clear-and-swap"]
    print(f"windowed game / clear-and-swap: processor {gs / ps:.2f}x, pacing error 99th percentile {gp:.3f} ms "
          f"against {pp:.3f} ms")
PY

# Inside the virtual display: the rounds.
cat >"$work/rounds.sh" <<'ROUNDS'
#!/usr/bin/env bash
set -euo pipefail
cd "$WORK"
play() {
    local label=$1
    shift
    # The sampler reads /proc twenty times a second: on a core of its own, so that it does not
    # take turns with the program it measures (a spinning one would lose a wake-up to it).
    taskset -c "$SAMPLER_CPU" python3 measure.py usage out.txt taskset -c "$CPU" "$@"
    python3 report.py "$label" usage out.txt results
}
for round in $(seq "$ROUNDS"); do
    play "windowed, round $round" env SDL_VIDEODRIVER=x11 HOME="$WORK/home" "$ZORVANE" -game idle.win
    play "clear-and-swap, round $round" env SDL_VIDEODRIVER=x11 "$CLEAR_AND_SWAP" "$FRAMES" "$WIDTH" "$HEIGHT" 60
    play "headless, round $round" env -u DISPLAY -u WAYLAND_DISPLAY HOME="$WORK/home" "$ZORVANE" -game idle.win
done
python3 summary.py results
ROUNDS
chmod +x "$work/rounds.sh"

echo "$frames frames at 60 a second, $width x $height, pinned to core $cpu"
export WORK="$work" CPU="$cpu" SAMPLER_CPU="$sampler_cpu" ROUNDS="$rounds" FRAMES="$frames" WIDTH="$width" HEIGHT="$height"
export ZORVANE="$build/src/zorvane" CLEAR_AND_SWAP="$build/bench/clear_and_swap"
xvfb-run -a -s "-screen 0 $((width + 256))x$((height + 256))x24 -noreset" "$work/rounds.sh"
if [ -x "$build/bench/wake_lateness" ]; then
    taskset -c "$cpu" "$build/bench/wake_lateness" "$frames"
fi
