#pragma once
// The head-position rule of sequences: a play head moved past either end of a sequence is
// clamped, wrapped or reflected by the sequence's loop mode.

#include <cstdint>

class CSequence;

// Applies the loop mode (0 play once, 1 loop, 2 ping-pong) of a sequence of the given length to a
// head. `finished` is cleared on entry and set when a play-once head stops at an end in its
// direction of play; `wrapped` is only ever set (the head was clamped at that end, wrapped or
// reflected). Ping-pong turns the direction by the number of lengths the head passed.
void Sequence_WrapPosition(int32_t loopmode, float length, float* head, float* direction, bool* finished,
                           bool* wrapped);

// The same with the sequence's own loop mode and length; a null sequence changes nothing.
void CSequence_WrapHeadPosition(const CSequence* sequence, float* head, float* direction, bool* finished,
                                bool* wrapped);
