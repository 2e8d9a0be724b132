#!/bin/bash
# Instructions per step of physics_vs_box2d's two sides, counted by callgrind: a process that runs
# one side's steps less one that runs a single step of it, so setting up the room, settling both
# worlds and ending drop out. The engine's own work per step is the engine's count less Box2D's.
# Counts do not depend on how busy the machine is.
#
#   bench/physics/instructions.sh [physics_vs_box2d] [boxes] [steps]
#       defaults: build/bench/physics_vs_box2d, 1000, 50
set -euo pipefail
bench=${1:-build/bench/physics_vs_box2d}
boxes=${2:-1000}
steps=${3:-50}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Valgrind cannot read the build's debug information; stripped copies run the same code, the
# physics module where the bench looks for it (../lib/zorvane from its folder).
mkdir -p "$work/bin" "$work/lib/zorvane"
objcopy --strip-debug "$bench" "$work/bin/physics_vs_box2d"
objcopy --strip-debug "$(dirname "$bench")/../lib/zorvane/zorvane_physics.so" "$work/lib/zorvane/zorvane_physics.so"

count() { # the instructions callgrind collects for the bench's arguments
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$work/bin/physics_vs_box2d" "$@" 2>&1 >/dev/null |
        sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
per_step() { # the side's instructions per step
    local one many
    one=$(count "$boxes" 1 1 "$1")
    many=$(count "$boxes" 1 $((steps + 1)) "$1")
    echo $(((many - one) / steps))
}
engine=$(per_step engine)
box2d=$(per_step box2d)
printf '%d boxes, %d steps counted\n' "$boxes" "$steps"
printf 'engine step:           %12d instructions\n' "$engine"
printf 'Box2D step:            %12d instructions\n' "$box2d"
printf "the engine's own work: %12d instructions (%.1f%% of Box2D's step)\n" $((engine - box2d)) \
    "$(echo "($engine - $box2d) * 100 / $box2d" | bc -l)"
