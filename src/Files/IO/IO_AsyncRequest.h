#pragma once
// The counter from which every asynchronous request (HTTP, dialogs, buffer saves and loads,
// cloud saving) takes its id: a new request takes the current value, then advances it. Read
// before a request starts, it gives that request's id. Main thread only.

#include <cstdint>

// The id the next request will take, without advancing the counter.
int32_t AsyncRequest_CurrentId();
// The current value, after which the counter advances by one.
int32_t AsyncRequest_TakeId();
