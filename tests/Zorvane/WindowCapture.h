#pragma once
// The capture step shared by the window tests' shell scripts, which play a game under an X virtual
// frame buffer and capture its window with xwd as each of its stages names itself.

#include <string>

// A shell function for a script that started the game as the process $game, with its output in
// run.txt: "capture_stage STAGE" waits for the line "STAGE WIDTHxHEIGHT" the game prints (for as
// long as the game runs: the test's time limit bounds it), then captures the game's window into
// STAGE.xwd once the window has that size, can be read, and shows the same picture twice a moment
// apart. A window manager, or the X server itself, may still be placing, resizing or drawing the
// window when the stage names itself, the more so on a busy machine, so that wait goes on for a
// minute or more; a capture that never settles is left as it last was, for the test to find wrong.
inline constexpr const char* kCaptureStageFunction = R"(
capture_stage() {
    until grep -q "^$1 " run.txt; do
        kill -0 $game 2>/dev/null || break; sleep 0.05
    done
    size=$(grep "^$1 " run.txt | head -1 | cut -d' ' -f2)
    n=0
    while kill -0 $game 2>/dev/null && [ $n -lt 600 ]; do
        n=$((n + 1))
        sleep 0.1
        window=$(xdotool search --name "Made with Zorvane" | head -1)
        [ -n "$window" ] || continue
        xdotool getwindowgeometry "$window" 2>/dev/null | grep -q "Geometry: $size\$" || continue
        xwd -id "$window" -silent >"$1.xwd" 2>/dev/null || continue
        sleep 0.1
        xwd -id "$window" -silent >"$1.again.xwd" 2>/dev/null || continue
        cmp -s "$1.xwd" "$1.again.xwd" && break
    done
}
)";

// A capture script: the shell's first line, the capture function, then the script's own lines.
inline std::string CaptureScript(const char* lines)
{
    return std::string("#!/bin/sh\n") + kCaptureStageFunction + lines;
}
