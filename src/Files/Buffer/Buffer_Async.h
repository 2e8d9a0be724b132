#pragma once
// Buffer saves and loads carried out in the next asynchronous pass of the frame and reported by
// the Save-Load event (other-event subtype 72), alone or collected in a named group whose files
// live in a save-area folder of that name ("default" outside a group). Each request is a record
// of the asynchronous request list.

// Registers buffer_save_async, buffer_load_async and the three group built-ins.
void Buffer_AddAsyncFunctions();
// Drops pending requests and the open group, releasing the buffers their loads held.
void Buffer_ClearAsyncRequests();
