#pragma once
// Delivery of an asynchronous result to the world: the Other event of its kind on the sequences of
// the current room and on every instance of the objects listed for it.

#include <cstdint>

// Asynchronous event (7, subtype) on every instance of the objects listed for it; subtypes 60 to 75
// except 65. The caller sets async_load.
void Run_PerformAsyncEvent(int32_t subtype);
