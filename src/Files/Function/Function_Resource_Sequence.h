#pragma once
// Turning script values into sequences and tracks, for the sequence built-ins.

struct RValue;
class CSequence;
class CSequenceBaseTrack;

// A sequence struct as it is; a string by name; else the number's slot in the sequence table.
// Null when nothing is found (also for a struct of another kind).
CSequence* Sequence_FromValue(const RValue* value);
// A track struct as it is; else the number as a track id. Null when nothing is found.
CSequenceBaseTrack* Track_FromValue(const RValue* value);
