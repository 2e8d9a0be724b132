#pragma once
// The "GC Thread", which only frees the swept objects handed to it, and the main thread's half of
// freeing: the release list and the pending lists the thread fills.
//
// Hand-over: the main thread fills the work list and raises the requested counter only while the
// thread is idle (done >= requested); the thread frees the batch and raises done; the main thread
// reads the release and pending lists only after waiting for done to catch up. With nothing to
// free the thread sleeps until the next hand-over or the stop request wakes it.

#include <cstdint>

class KKObjectBase;

// Starts the thread (priority normal) with its lock "TermMutex"; false when the collector is off,
// or the thread runs already or could not start.
bool GC_StartThread();
// Asks for the thread without starting it: the first hand-over of a batch of swept objects large
// enough to be worth a thread starts it; smaller ones before it are freed on the main thread as the
// thread would free them. A game whose collections find little dead never runs the thread. Only asks while the collector is
// on; the stop withdraws the request.
void GC_RequestThread();
// True while the thread runs or is asked for: the sweep then leaves the freeing to it.
bool GC_ThreadWanted();
// Lets the thread finish the batch it holds, then stops it and waits for it to end.
void GC_StopThread();
bool GC_ThreadRunning();
// True while the thread has not finished the last batch handed to it.
bool GC_ThreadBusy();
// Spins until the thread has finished the last batch handed to it.
void GC_WaitForThread();

// Adds a swept object to the work list (only while the thread is idle).
void GC_AddThreadWork(KKObjectBase* object);
int32_t GC_ThreadWorkCount();
// Hands the work list to the thread, starting the requested thread for a large enough list; an
// empty list only sets the collection time to 0. Without a running thread the main thread frees
// the list as the thread would have; when the thread cannot start, later sweeps free at once.
void GC_HandOverThreadWork();
// Microseconds the thread spent on its last pass ("collection_time").
int64_t GC_GetCollectionTime();
// The frame rate the thread paces itself by; set by the main thread.
void GC_SetThreadFrameRate(double fps);

// The main thread's half of freeing, once the thread is idle: emptied object shells join their
// kind's free pool, deferred strings and arrays are released, handed-back arrays deleted and value
// cells recycled.
void GC_ProcessReleaseLists();
