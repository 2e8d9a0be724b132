# The zasm that the benchmark games share: they count their steps in self.frames and end
# themselves after the last frame. Source this file and print the pieces into a game's code.

# counting_create NAME: the Create code NAME, which starts the count at 0.
counting_create() {
    printf '%s\n' ".code $1" "    push.i 0" "    conv.i.v" "    pop.v.v self.frames" "    exit.i"
}

# counting_step: adds this step to the count.
counting_step() {
    printf '    %s\n' "push.v self.frames" "push.i 1" "add.i.v" "pop.v.v self.frames"
}

# counting_end FRAMES [LINE...]: once the count reaches FRAMES, the given lines and then game_end;
# the end of the Step code either way.
counting_end() {
    local frames=$1
    shift
    printf '    %s\n' "push.v self.frames" "push.i $frames" "set.i.v ge" "bf done" "$@" "push.i 0" "conv.i.v" \
        "call.i game_end, 1" "popz.v"
    printf '%s\n' "done:" "    exit.i"
}
