# Sourced by the empty-frame scripts, with root, build, work, frames, width and height set and NAME
# as its argument: checks that the benchmarks are built and that more than 2 frames are asked for,
# then writes the two empty-room games both scripts play: frames.win (FRAMES frames) and start.win
# (2 frames, whose play is start-up and shutdown alone).
name=$1
if [ ! -x "$build/bench/clear_and_swap" ]; then
    echo "$name: build the benchmarks first (-DZV_BENCH=ON): $build/bench/clear_and_swap is missing" >&2
    exit 1
fi
if [ "$frames" -le 2 ]; then
    echo "$name: play more than 2 frames" >&2
    exit 1
fi
mkdir -p "$work/home"
"$root/bench/pacing/counting-game.sh" "$work/frames.win" 10000 "$frames" quiet "$width" "$height"
"$root/bench/pacing/counting-game.sh" "$work/start.win" 10000 2 quiet "$width" "$height"
