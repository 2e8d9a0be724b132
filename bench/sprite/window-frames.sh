#!/usr/bin/env bash
# The sprite scene in a window, as a player sees it: a 1024 x 768 room whose Draw event draws N
# turned sprites (draw_sprite_ext, one texture page) every frame, played for FRAMES frames as fast as
# the engine goes, beside sprite_window_plain drawing the same quads into a 1024 x 768 window with
# the fewest OpenGL calls (one buffer, one draw, the swap). Both run on X virtual frame buffers
# (xvfb-run, so on Mesa's software rasteriser) of two screen sizes: 1280 x 720, where the engine's
# window is cut to the screen and the picture scaled to it, and 1024 x 768, where it fits. Prints
# milliseconds a frame beyond start-up (the best play of FRAMES frames less the best play of 2, over
# FRAMES - 2) of each and the engine's over the plain program's, for each N. Plays are interleaved
# (engine, plain, engine, plain...) so that a machine whose load moves weighs on both alike, and run
# under CPUS (taskset; default 0, one core). With READS=1 the game's code also names screen_save, in a
# script it never calls, as a game that can save the screen between frames does. Usage:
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
if [ "$frames" -le 2 ]; then
    echo "window-frames: play more than 2 frames" >&2
    exit 1
fi

# game OUTPUT SPRITES FRAMES: the bench game drawing SPRITES sprites a frame, ended after FRAMES.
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
    cat >"$dir/frames.zasm" <<ZASM
; Counts its steps and ends the game after the last frame.
.code bench_create
    push.i 0
    conv.i.v
    pop.v.v self.frames
    exit.i
.code bench_step
    push.v self.frames
    push.i 1
    add.i.v
    pop.v.v self.frames
    push.v self.frames
    push.i $3
    set.i.v ge
    bf done
    push.i 0
    conv.i.v
    call.i game_end, 1
    popz.v
done:
    exit.i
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
    game "$work/sprites-$n-start.win" "$n" 2
done
mkdir -p "$work/home"

# Runs inside a virtual display: for each N, plays the engine and the plain program RUNS times each,
# in turn, and prints the best of each beyond start-up and their ratio.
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
for n in $COUNTS; do
    engine= plain= engine_start= plain_start=
    for _ in $(seq "$runs"); do
        us=$(time_of "the engine" env SDL_VIDEODRIVER=x11 HOME="$WORK/home" taskset -c "$CPUS" "$ZORVANE" \
            -game "$WORK/sprites-$n.win")
        engine=$(least "$engine" "$us")
        us=$(time_of "the plain program" env SDL_VIDEODRIVER=x11 taskset -c "$CPUS" "$PLAIN" "$frames" 1024 768 "$n")
        plain=$(least "$plain" "$us")
        us=$(time_of "the engine" env SDL_VIDEODRIVER=x11 HOME="$WORK/home" taskset -c "$CPUS" "$ZORVANE" \
            -game "$WORK/sprites-$n-start.win")
        engine_start=$(least "$engine_start" "$us")
        us=$(time_of "the plain program" env SDL_VIDEODRIVER=x11 taskset -c "$CPUS" "$PLAIN" 2 1024 768 "$n")
        plain_start=$(least "$plain_start" "$us")
    done
    awk -v e="$engine" -v p="$plain" -v es="$engine_start" -v ps="$plain_start" -v f="$frames" -v n="$n" \
        -v label="$label" 'BEGIN {
        printf "%s, N=%d: engine %.3f ms a frame, plain OpenGL %.3f ms a frame, engine / plain = %.2fx\n",
            label, n, (e - es) / (f - 2) / 1000, (p - ps) / (f - 2) / 1000, (e - es) / (p - ps) }'
done
PLAY
chmod +x "$work/play.sh"
export WORK="$work" ZORVANE="$build/src/zorvane" PLAIN="$build/bench/sprite_window_plain" CPUS="${CPUS:-0}"
export COUNTS="${counts[*]}"
for screen in 1280x720 1024x768; do
    xvfb-run -a -s "-screen 0 ${screen}x24 -noreset" "$work/play.sh" "$frames" "$runs" "screen $screen"
done
