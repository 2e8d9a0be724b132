#!/usr/bin/env bash
# The sprite scene in a window, as a player sees it: a 1024 x 768 room whose Draw event draws N
# turned sprites (draw_sprite_ext, one texture page) every frame, played for FRAMES frames as fast as
# the engine goes, beside sprite_window_plain drawing the same quads into a 1024 x 768 window with
# the fewest OpenGL calls (one buffer, one draw, the swap). Both run on X virtual frame buffers
# (xvfb-run, so on Mesa's software rasteriser) of two screen sizes: 1280 x 720, where the engine's
# window is cut to the screen and the picture scaled to it, and 1024 x 768, where it fits. Each
# program times its own frames after the first ten (the game by its clock, get_timer, from the
# step of frame 11 to the step after the last), so neither start-up nor shutting down counts. Prints
# the best of RUNS plays of each, in milliseconds a frame, and the engine's over the plain
# program's, for each N. Plays are interleaved (engine, plain, engine, plain...) so that a machine
# whose load moves weighs on both alike, and run under CPUS (taskset; default 0, one core).
# With READS=1 the game's code also names screen_save, in a script it never calls, as a game that
# can save the screen between frames does. With CALLS=1 and apitrace installed, each line also
# gives the OpenGL calls a frame of each program (frames 21 to 30 of one traced play, the swap among
# them). Usage:
#   bench/sprite/window-frames.sh [FRAMES] [RUNS] [SPRITES...]
# Defaults: 300 frames, 3 runs, N = 0 and 1000. Build zorvane, mkgame and the benchmarks
# (-DZV_BENCH=ON) first; ZV_BUILD names another build folder laid out the same way.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
frames=${1:-300}
runs=${2:-3}
shift $(($# > 2 ? 2 : $#))
counts=("$@")
if [ ${#counts[@]} -eq 0 ]; then counts=(0 1000); fi
build="${ZV_BUILD:-$root/build}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ ! -x "$build/bench/sprite_window_plain" ]; then
    echo "window-frames: build the benchmarks first (-DZV_BENCH=ON): $build/bench/sprite_window_plain is missing" >&2
    exit 1
fi
if [ "$frames" -le 10 ]; then
    echo "window-frames: play more than 10 frames" >&2
    exit 1
fi

# shellcheck source=../common/counting-zasm.sh
source "$root/bench/common/counting-zasm.sh"

# game OUTPUT SPRITES FRAMES: the bench game drawing SPRITES sprites a frame; its step after frame
# FRAMES prints the microseconds since the step of frame 11 and ends the game.
game() {
    local dir="$work/game-$2-$3"
    mkdir -p "$dir"
    cat >"$dir/game.json" <<JSON
{
    "settings": {"name": "SpriteWindow", "rooms": [0], "fps": 10000, "width": 1024, "height": 768},
    "sprites": [
        {"name": "spr_bench", "origin": [16, 16], "bbox": "full",
         "frames": [{"width": 32, "height": 32, "fill": 4280336639, "rects": [[0, 0, 8, 8, 4294967295]]}]}
    ],
    "code": ["frames.zasm"],
    "objects": [{"name": "obj_bench", "events": [
        {"type": "Create", "code": "bench_create"}, {"type": "Step", "code": "bench_step"},
        {"type": "Draw", "code": "bench_draw"}]}],
    "rooms": [{"name": "rm_bench", "speed": 10000, "width": 1024, "height": 768,
               "instances": [{"x": 0, "y": 0, "object": "obj_bench"}]}]
}
JSON
    {
        counting_create bench_create
        echo ".code bench_step"
        counting_step
        cat <<'ZASM'
    push.v self.frames
    push.i 11
    set.i.v eq
    bf timed
    call.i get_timer, 0
    pop.v.v self.start
timed:
ZASM
        counting_end $(($3 + 1)) "call.i get_timer, 0" "push.v self.start" "sub.v.v" \
            "call.i show_debug_message, 1" "popz.v"
        cat <<ZASM
; for (var i = 0; i < SPRITES; i++)
;     draw_sprite_ext(0, 0, (i * 37) mod 992, (i * 53) mod 736, 1, 1, i mod 360, c_white, 1);
.code bench_draw locals=1
    pushi.e 0
    pop.v.i local.i
top:
    pushlocal.v local.i
    push.i $2
    set.i.v lt
    bf over
    push.d 1
    conv.d.v
    push.i 16777215
    conv.i.v
    pushlocal.v local.i
    push.i 360
    mod.i.v
    push.d 1
    conv.d.v
    push.d 1
    conv.d.v
    pushlocal.v local.i
    push.i 53
    mul.i.v
    push.i 736
    mod.i.v
    pushlocal.v local.i
    push.i 37
    mul.i.v
    push.i 992
    mod.i.v
    push.i 0
    conv.i.v
    push.i 0
    conv.i.v
    call.i draw_sprite_ext, 9
    popz.v
    push.v local.i
    pushi.e 1
    add.i.v
    pop.v.v local.i
    b top
over:
    exit.i
ZASM
    } >"$dir/frames.zasm"
    if [ "${READS:-0}" = 1 ]; then
        cat >>"$dir/frames.zasm" <<'ZASM'
; Never called: the game can read the screen, so each frame must outlast its swap.
.code zvl_Script_scr_save_screen
    push.s "shot.png"
    conv.s.v
    call.i screen_save, 1
    popz.v
    exit.i
ZASM
    fi
    "$build/tools/mkgame" "$dir" -o "$1" >/dev/null
}
for n in "${counts[@]}"; do
    game "$work/sprites-$n.win" "$n" "$frames"
done
mkdir -p "$work/home"

# Runs inside a virtual display: for each N, plays the engine and the plain program RUNS times each,
# in turn, and prints the best frame time of each and their ratio.
cat >"$work/play.sh" <<'PLAY'
#!/usr/bin/env bash
set -euo pipefail
frames=$1 runs=$2 label=$3
timed=$((frames - 10))
# micros WHAT COMMAND...: the last line the command printed that starts with a number, which is the
# microseconds its timed frames took.
micros() {
    local what=$1 out
    shift
    if ! out=$("$@" 2>/dev/null); then
        echo "$label: $what did not end cleanly" >&2
        exit 1
    fi
    printf '%s\n' "$out" | awk '/^[0-9]/ { us = $1 } END { if (us == "") exit 1; printf "%d\n", us }'
}
# calls_of COMMAND...: the OpenGL calls a frame of one traced play, over frames 21 to 30.
calls_of() {
    rm -f "$WORK/play.trace"
    apitrace trace -o "$WORK/play.trace" "$@" >/dev/null 2>&1 || true
    apitrace dump --color=never "$WORK/play.trace" | awk '
        /^[0-9]+ / { if (swaps >= 20 && swaps < 30) calls++ }
        /SwapBuffers\(/ { swaps++ }
        END { printf "%.1f", calls / 10 }'
}
# least BEST US: the smaller, an empty BEST counting as none.
least() { if [ -z "$1" ] || [ "$2" -lt "$1" ]; then echo "$2"; else echo "$1"; fi; }
for n in $COUNTS; do
    engine= plain=
    for _ in $(seq "$runs"); do
        us=$(micros "the engine" env SDL_VIDEODRIVER=x11 HOME="$WORK/home" taskset -c "$CPUS" "$ZORVANE" \
            -game "$WORK/sprites-$n.win")
        engine=$(least "$engine" "$us")
        us=$(micros "the plain program" env SDL_VIDEODRIVER=x11 taskset -c "$CPUS" "$PLAIN" "$frames" 1024 768 "$n")
        plain=$(least "$plain" "$us")
    done
    calls=
    if [ "${CALLS:-0}" = 1 ] && command -v apitrace >/dev/null; then
        calls="; OpenGL calls a frame: engine $(calls_of env SDL_VIDEODRIVER=x11 HOME="$WORK/home" "$ZORVANE" \
            -game "$WORK/sprites-$n.win"), plain $(calls_of env SDL_VIDEODRIVER=x11 "$PLAIN" "$frames" 1024 768 "$n")"
    fi
    awk -v e="$engine" -v p="$plain" -v f="$timed" -v n="$n" -v label="$label" -v calls="$calls" 'BEGIN {
        printf "%s, N=%d: engine %.3f ms a frame, plain OpenGL %.3f ms a frame, engine / plain = %.2fx%s\n",
            label, n, e / f / 1000, p / f / 1000, e / p, calls }'
done
PLAY
chmod +x "$work/play.sh"
export WORK="$work" ZORVANE="$build/src/zorvane" PLAIN="$build/bench/sprite_window_plain" CPUS="${CPUS:-0}"
export COUNTS="${counts[*]}"
for screen in 1280x720 1024x768; do
    xvfb-run -a -s "-screen 0 ${screen}x24 -noreset" "$work/play.sh" "$frames" "$runs" "screen $screen"
done
