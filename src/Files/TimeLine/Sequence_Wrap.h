#pragma once
// The loop-mode rule that keeps a play head inside its sequence: clamped at the ends when played
// once, wrapped when looping, reflected when ping-ponging.

#include <cstdint>

class CSequence;

// Applies a loop mode (0 once, 1 loop, 2 ping-pong) over a length to the head (and, ping-ponging,
// its direction). finished is cleared on entry and set when a play-once head reaches the end it
// moves towards; wrapped is only ever set.
void Sequence_WrapPosition(int32_t loopmode, float length, float& head, float& direction, bool& finished,
                           bool& wrapped);

// The same with the sequence's loop mode and length. A null sequence changes nothing.
void CSequence_WrapHeadPosition(const CSequence* sequence, float& head, float& direction, bool& finished,
                                bool& wrapped);
