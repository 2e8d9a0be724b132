#pragma once
// Sequence playback: once per step every sequence instance shown by a sequence element of the room
// moves its head by the sequence's speed, applies the loop mode and evaluates its tracks.

class CRoom;
class CSequenceInstance;
struct SequenceManager;

// The per-step update of the room's sequence elements, in the room's list order; a null room
// does nothing.
void SequenceManager_Update(SequenceManager* manager, CRoom* room);

// Game start: binds each sequence's event functions to its "event_*" members and each moment
// keyframe's function to the key's "event" member. Always true.
bool PrepareSequences();

// The head stops advancing (nothing when already paused) and resumes (nothing when not paused).
void SequenceInstance_Pause(CSequenceInstance* instance);
void SequenceInstance_Play(CSequenceInstance* instance);
