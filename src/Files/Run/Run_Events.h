#pragma once
// The event passes of one step: each decides which instances of the current room get which event.
// Every pass takes a stamp from the event-pass counter and skips instances created after it, and
// instances that are destroyed, deactivated or waiting for a deferred destruction.

#include <cstdint>

class CInstance;
struct RValue;

// Image animation of one instance: image_speed times the sprite's playback speed (in newer games), or
// through the sprite's own sequence; Animation End (7, 7) when the index wraps past either end.
void Run_AnimateInstance(CInstance* instance);
// Begin (1), normal (0) and end (2) step events.
void Run_StepEvents(int32_t subtype);
// Timeline moments of every instance with a running timeline.
void Run_TimelineEvents();
// Alarms 0 to 11: counted down on instances whose object has the alarm event; due ones run.
void Run_AlarmEvents();
// Outside Room (7, 0), once each time an instance leaves the room, and Intersect Boundary (7, 1)
// every step while it crosses the edge.
void Run_BoundaryEvents();
// Queued calls, then the asynchronous events of finished requests (HTTP_AsyncPass).
void Run_AsyncEvents();
// Queues a call of the function value with the argument for the next asynchronous pass; safe from
// any thread.
void Run_QueueCall(const RValue* function, const RValue* argument);
// Drops every queued call and queued event map without running it (game end, shutdown).
void Run_ClearQueuedCalls();
