#pragma once
// Delivery of an asynchronous result to the world: the Other event of its kind on the sequences of
// the current room and on every instance of the objects listed for it.

#include <cstdint>

// What the delivery needs of the sequences, which live above instances: start-up installs it
// (Runner_InstallServices). Without it only the instances get the events.
struct AsyncEventHooks {
    // The Other event (7, subtype) on the sequences of the current room.
    void (*sequences)(int32_t subtype) = nullptr;
};
extern AsyncEventHooks g_AsyncEventHooks;

// Asynchronous event (7, subtype) on every instance of the objects listed for it; subtypes 60 to 75
// except 65. The caller sets async_load.
void Run_PerformAsyncEvent(int32_t subtype);
