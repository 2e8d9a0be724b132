#pragma once
// A display server that goes away ends the program at once with a line on standard error, before
// anything tries to draw or tear the graphics down through the broken connection.

namespace host {
// Takes the X connection's fatal errors (call once the video system has started on X11; nothing
// to do on other drivers). `quiet` leaves the line out (a child process that shows a box).
void EndOnLostDisplay(bool quiet = false);
// The exit code of a program whose display went away.
constexpr int kLostDisplayExitCode = 1;
} // namespace host
