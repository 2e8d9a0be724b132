#pragma once
// A GStreamer clock that stands still until its owner moves it on: a pipeline playing on it shows
// each picture and hands over each sound sample when the owner's time reaches it, so playback
// follows the game's steps rather than the wall clock.

#include <gst/gst.h>

namespace host {

// A new clock at time 0; the caller holds its one reference.
GstClock* SteppedClockNew();
// Moves the clock on to the time (never back) and wakes what waits for it.
void SteppedClockAdvanceTo(GstClock* clock, GstClockTime time);
// Whether a thread is waiting for a time the clock has not reached.
bool SteppedClockHasSleepers(GstClock* clock);

} // namespace host
