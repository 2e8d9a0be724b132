#!/usr/bin/env bash
# Writes a game of one empty room that counts its steps and ends itself after the last frame, for
# the pacing benchmarks. Usage:
#   bench/pacing/counting-game.sh OUTPUT FPS FRAMES CLOCK [WIDTH HEIGHT]
# The room runs at FPS frames a second; with CLOCK "clock" every step prints the game clock
# (get_timer) first. WIDTH and HEIGHT size the window and the room (the defaults when left out).
# Build mkgame first.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
output=$1 fps=$2 frames=$3 clock=$4
size=
if [ $# -ge 6 ]; then
    size=", \"width\": $5, \"height\": $6"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/game.json" <<EOF
{
    "settings": {"name": "CountedFrames", "rooms": [0], "fps": $fps$size},
    "code": ["frames.zasm"],
    "objects": [{"name": "obj_count", "events": [
        {"type": "Create", "code": "count_create"}, {"type": "Step", "code": "count_step"}]}],
    "rooms": [{"name": "rm_only", "speed": $fps$size, "instances": [{"x": 0, "y": 0, "object": "obj_count"}]}]
}
EOF
# shellcheck source=../common/counting-zasm.sh
source "$root/bench/common/counting-zasm.sh"
{
    echo "; Counts its steps and ends the game after the last frame."
    counting_create count_create
    echo ".code count_step"
    if [ "$clock" = clock ]; then
        echo "    call.i get_timer, 0"
        echo "    call.i show_debug_message, 1"
        echo "    popz.v"
    fi
    counting_step
    counting_end "$frames"
} >"$work/frames.zasm"
"$root/build/tools/mkgame" "$work" -o "$output" >/dev/null
