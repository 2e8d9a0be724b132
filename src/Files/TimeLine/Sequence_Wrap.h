#pragma once
// The loop-mode rule that keeps a play head inside its sequence: clamped at the ends when played
// once, wrapped when looping, reflected when ping-ponging.

class CSequence;

// Applies the sequence's loop mode to the head (and, ping-ponging, its direction). finished is
// cleared on entry and set when a play-once head reaches the end it moves towards; wrapped is only
// ever set. A null sequence changes nothing.
void CSequence_WrapHeadPosition(const CSequence* sequence, float& head, float& direction, bool& finished,
                                bool& wrapped);
