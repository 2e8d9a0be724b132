#pragma once
// An instance whose sprite carries a sequence animates by that sequence: its sequence position moves
// at the sequence's speed, its image index is the frame the sequence's sprite-frames track shows
// there, and the sequence's messages between the old and the new position reach the game.

class CInstance;

// The sequence position that shows the image index: the index's place within the instance's frame
// count mapped onto the keys of the sprite-frames track, whole loops adding the track's length. The
// index itself when the sprite has no sequence or its first track is not a sprite-frames track with
// keys.
float Run_ImageIndexToSequencePosition(CInstance* instance, float imageIndex);
// Moves the instance's sequence position (the old one becomes the previous), applies the sequence's
// playback mode, takes the image index from the sprite-frames track and, when asked and the sequence
// plays with messages for an instance of a layer, queues the messages passed. True when it wrapped.
bool Run_SetSpriteSequencePosition(CInstance* instance, float position, bool raiseEvents);
// The animation of an instance whose sprite carries a sequence, with Animation End (7, 7) when the
// position wraps; false, changing nothing, when the sprite has no sequence.
bool Run_AnimateSpriteSequence(CInstance* instance);
