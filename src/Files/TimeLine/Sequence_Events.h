#pragma once
// Sequence events: the moment and broadcast-message keyframes that play heads cross are queued
// during the sequence update and dispatched after it (moments call their method with the sequence
// instance as self; each message string is broadcast with its own event_data map), and the
// sequences' own "event_*" members run for their instances at the matching points of the frame.

#include <cstdint>

class CRoom;
class CSequence;
class CSequenceInstance;
struct SequenceManager;

// Queue the message (moment) keyframes the instance's head crossed in its last advance.
void Sequence_QueueMessageEvents(CSequenceInstance* instance, CSequence* sequence, int32_t elementId, double fps);
void Sequence_QueueMomentEvents(CSequenceInstance* instance, CSequence* sequence, int32_t elementId, double fps);
// Queues the message keyframes of a sprite's sequence crossed between the two positions.
void SpriteSequence_QueueMessages(CSequence* spriteSequence, int32_t elementId, double fps, float speedMultiplier,
                                  float direction, float previousPosition, float position);

// Broadcasts every string of the queued sequence (sprite) messages, in queue order.
void Sequence_DispatchMessageEvents();
void Sequence_DispatchSpriteEvents();
// Calls the method of every queued moment with its sequence instance as self.
void Sequence_DispatchMomentEvents();

// Empty the sprite message queue, the message queue and the moment queue.
void Sequence_ClearQueuedMessages();
void Sequence_ClearMessageQueue();
void Sequence_ClearMomentQueue();

// Runs the sequence member of the event on every playing sequence instance of the room's sequence
// elements: step (3, 0..2), async system (7, 75) and broadcast message (7, 76); other pairs do
// nothing.
void SequenceInstance_RunEvent(SequenceManager* manager, CRoom* room, int32_t type, int32_t subtype);
// An asynchronous result (7, subtype) on the sequences of the current room, ahead of its instances.
void Sequence_RunAsyncEvent(int32_t subtype);
// Runs the sequence member of the event on the instance, paused or finished: create (0), destroy
// (1), clean up (12) and the step events (3, 0..2); other pairs do nothing.
void SequenceElement_RunEvent(SequenceManager* manager, CSequenceInstance* instance, int32_t type, int32_t subtype);
