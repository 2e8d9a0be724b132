/*
 * Declares the functions behind the buffer built-ins, which share one signature so that script
 * arguments arrive in args and an answer goes to result, plus two writers for engine code. Buffers
 * are named by integer id: a call that makes one returns its id, and the calls working on it take
 * that id as an argument. The self and other instances are not used by any of the built-ins.
 */
#pragma once
// The buffer built-ins ("buffer_create", ...) and the buffer locks.

#include <cstdint>

struct RValue;
class CInstance;

// args holds size, kind and alignment; a negative size or an alignment outside 1 to 1024 raises an
// error and creates nothing.
void F_BufferCreate(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// An unknown id is ignored; a buffer in use or still played by audio raises an error and stays.
void F_BufferDelete(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferWrite(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferRead(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferPoke(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferPeek(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferSeek(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferSave(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferSaveExt(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// result is the id of a new buffer, or -1 when the file cannot be loaded.
void F_BufferLoad(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferLoadExt(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferLoadPartial(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferCopy(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// This and the next two check argc and raise nothing for a bad id, so they suit testing an id of
// unknown origin.
void F_BufferExists(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferGetType(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferGetAlignment(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferFill(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferGetSize(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferTell(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferResize(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferMD5(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferSHA1(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferCRC32(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferBase64Encode(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// result is a new buffer's id or -1, while the Ext form decodes into an existing buffer.
void F_BufferBase64Decode(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferBase64DecodeExt(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferSizeof(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// result is a raw pointer to the buffer's bytes and does not keep the buffer alive.
void F_BufferGetAddress(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferGetSurface(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferSetSurface(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferSetUsedSize(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Compress and Decompress give the id of a new buffer, or -1 when no block came out.
void F_BufferCompress(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferDecompress(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// The table buffer's WriteArray(1) / Write, for engine writers; a bad id raises and gives -1.
int32_t Buffer_WriteBytes(int32_t id, const uint8_t* bytes, int32_t count);
// value is a single script value, converted according to type.
int32_t Buffer_WriteValue(int32_t id, int32_t type, const RValue* value);
