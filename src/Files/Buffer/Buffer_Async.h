#pragma once
// Buffer saves and loads carried out in the next asynchronous pass of the frame and reported by
// the Save-Load event (other-event subtype 72), alone or collected in a named group whose files
// live in a save-area folder of that name ("default" outside a group).

// Registers buffer_save_async, buffer_load_async and the three group built-ins.
void Buffer_AddAsyncFunctions();
// Does the file work of every pending request and queues its Save-Load event (frame loop).
void Buffer_ProcessAsyncRequests();
// Drops pending requests and the open group (game end), releasing the buffers they held.
void Buffer_ClearAsyncRequests();
