#pragma once
// Buffer saves and loads carried out in the next asynchronous pass of the frame and reported by
// the Save-Load event (other-event subtype 72), alone or collected in a named group whose files
// live in a save-area folder of that name ("default" outside a group). Each request is a record
// of the asynchronous request list.

#include <cstdint>

struct RValue;
class CInstance;

// buffer_save_async, buffer_load_async and the three group built-ins.
void F_BufferSaveAsync(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferLoadAsync(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferAsyncGroupBegin(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferAsyncGroupEnd(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferAsyncGroupOption(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Drops pending requests and the open group, releasing the buffers their loads held.
void Buffer_ClearAsyncRequests();
