/*
 * Turns script calls into operations on IBuffer objects: a built-in reads its arguments from args,
 * finds the buffer by id, calls the matching method and puts any answer in result. Lookups come in
 * three manners: BufferArg raises an error for a bad id, ProbeBuffer stays silent, and some
 * functions call GetIBuffer themselves to choose their own handling. Loading or base64 decoding
 * into a new buffer fills it first and enters it in the table only once that worked, with result
 * set to -1 beforehand. Code after an error still returns early or tests for null, so it holds
 * when KKError returns.
 */
#include "Files/Buffer/Buffer_Functions.h"

#include "Files/Base/Console.h"
#include "Files/Buffer/Buffer_GraphicsHooks.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/Buffer_Vertex_Copy.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Getters.h"
#include "Platform/MemoryManager.h"

namespace {
// An integer argument; a plain number is read as KKGetInt32 reads it, without the call, since the
// ids and data types of the typed access built-ins nearly always are plain numbers.
inline int32_t IntArg(const RValue* args, int index)
{
    const RValue& value = args[index];
    // args is indexed without a count check, so the caller must have supplied index + 1 arguments.
    return RValue_Kind(value) == KIND_NUMBER ? Int64_Low32(Double_TruncToInt64(value.val)) : KKGetInt32(args, index);
}

// The buffer of the argument, raising "Illegal Buffer Index" when there is none.
IBuffer* BufferArg(const RValue* args, int index)
{
    const int32_t id = IntArg(args, index);
    IBuffer* buffer = GetIBuffer(id);
    if (buffer == nullptr)
        KKError("Illegal Buffer Index %d", id);
    // Still null after the error, so each caller tests it before use.
    return buffer;
}

// The buffer named by a value of a numeric, string, bool or ref kind; never an error.
IBuffer* ProbeBuffer(const RValue* args, int32_t argc)
{
    if (argc < 1)
        return nullptr;
    // The kind is tested before the conversion, so a value of another kind gives null and never
    // reaches KKGetInt32.
    switch (RValue_Kind(args[0])) {
    case KIND_NUMBER:
    case KIND_STRING:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_BOOL:
    case KIND_REF:
        return GetIBuffer(KKGetInt32(args, 0));
    default:
        return nullptr;
    }
}

// A bool keeps its payload as the number 1.0 or 0.0; the kind is changed last, after the number
// call has set the value.
void SetBool(RValue* result, bool value)
{
    RValue_SetNumber(result, value ? 1.0 : 0.0);
    result->kind = KIND_BOOL;
}

// Get: buffer_get_surface writes the pixels at the offset; otherwise buffer_set_surface reads them
// from there.
void CopySurface(const RValue* args, bool get)
{
    IBuffer* buffer = BufferArg(args, 0);
    if (buffer == nullptr)
        return;
    const int32_t surface = KKGetInt32(args, 1);
    // Also false while no graphics hooks are installed, so a missing hook raises this same error.
    if (!Buffer_SurfaceExists(surface)) {
        KKError("surface does not exist %d", surface);
        return;
    }
    const int32_t offset = KKGetInt32(args, 2);
    if (get) {
        // GetSurface takes no offset and works from the buffer position, so the seek must come
        // first; buffer_get_surface therefore also moves the position.
        buffer->Seek(0, offset);
        buffer->GetSurface(surface);
    } else {
        buffer->SetSurface(surface, offset);
    }
}

// A block from Compress or Decompress as a new buffer of the source's kind and alignment.
void StoreBlock(RValue* result, const IBuffer* source, uint8_t* block, int32_t count)
{
    // Nothing to store: result keeps the -1 its caller put there, and an empty block is still
    // released.
    if (block == nullptr || count == 0) {
        MemoryManager::Free(block);
        return;
    }
    RValue_SetNumber(result, CreateBufferFromMemory(block, count, true, source->m_Kind, source->m_Alignment));
    // Only a BUFFER_FAST source has its block freed here; for the other kinds the block was passed
    // on in the create call and is left alone.
    if (source->m_Kind == BUFFER_FAST)
        MemoryManager::Free(block);
}
} // namespace

void F_BufferCreate(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t size = KKGetInt32(args, 0);
    const int32_t kind = KKGetInt32(args, 1);
    const int32_t alignment = KKGetInt32(args, 2);
    // A size of 0 is accepted. Both checks come before CreateBuffer, so a refused call creates
    // nothing.
    if (size < 0) {
        KKError("buffer_create: Illegal size %d", size);
        return;
    }
    if (alignment < 1 || alignment > 1024) {
        KKError("buffer_create: Illegal alignment size %d", alignment);
        return;
    }
    RValue_SetNumber(result, CreateBuffer(size, kind, alignment));
}

void F_BufferDelete(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t id = KKGetInt32(args, 0);
    IBuffer* buffer = GetIBuffer(id);
    // A missing buffer is no error here, so deleting an id a second time does nothing unless the
    // id has been reused.
    if (buffer == nullptr)
        return;
    // The buffer stays in the table until both this count and the audio count are back to 0.
    if (buffer->m_InUseCount > 0) {
        KKError("Cannot delete buffer, it's in use by %d others", buffer->m_InUseCount);
        return;
    }
    if (buffer->m_AudioRefCount > 0) {
        KKError("Cannot delete buffer, %d audio buffer sounds still play from it", buffer->m_AudioRefCount);
        return;
    }
    DeleteIBuffer(id);
}

void F_BufferWrite(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    IBuffer* buffer = BufferArg(args, 0);
    // args[1] is the data type and args[2] the value, which is passed on unconverted because its
    // conversion depends on the type.
    RValue_SetNumber(result, buffer != nullptr ? buffer->Write(IntArg(args, 1), &args[2]) : -1);
}

void F_BufferRead(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    IBuffer* buffer = BufferArg(args, 0);
    if (buffer == nullptr)
        return;
    // A plain 0 goes in first, so a failure that leaves result alone is not taken for the -3
    // marker below.
    RValue_SetNumber(result, 0.0);
    if (buffer->Read(IntArg(args, 1), result) < 0) {
        // On failure, -3.0 in result marks a position outside the buffer. A stored number -3 is
        // not confused with it, as this is looked at only after a negative return. It must be read
        // before the next line clears result.
        const bool outside = RValue_Kind(*result) == KIND_NUMBER && result->val == -3.0;
        RValue_SetNumber(result, 0.0);
        if (outside)
            KKError("Attempting to read from outside the buffer, returning 0");
    }
}

void F_BufferPoke(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (IBuffer* buffer = BufferArg(args, 0))
        buffer->Poke(IntArg(args, 1), IntArg(args, 2), &args[3]);
}

void F_BufferPeek(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // A bad id raises the error and leaves result as it came in.
    if (IBuffer* buffer = BufferArg(args, 0))
        buffer->Peek(IntArg(args, 1), IntArg(args, 2), result);
}

void F_BufferSeek(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    IBuffer* buffer = BufferArg(args, 0);
    RValue_SetNumber(result, buffer != nullptr ? buffer->Seek(KKGetInt32(args, 1), KKGetInt32(args, 2)) : -1);
}

void F_BufferSave(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (IBuffer* buffer = BufferArg(args, 0)) {
        // Size -1 means the used bytes, not the whole of m_Size.
        buffer->Save(KKGetString(args, 1), 0, -1);
        RValue_SetNumber(result, 0.0);
    }
}

void F_BufferSaveExt(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Save clamps the range to the used bytes: with 100 used, offset 90 and size 50 write 10
    // bytes.
    if (IBuffer* buffer = BufferArg(args, 0))
        buffer->Save(KKGetString(args, 1), KKGetInt32(args, 2), KKGetInt32(args, 3));
}

void F_BufferLoad(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* name = KKGetString(args, 0);
    RValue_SetNumber(result, -1.0);
    auto* buffer = new Buffer_Standard();
    // Loads the whole file (size -1) before a slot is taken, so after a failed load only the
    // buffer object has to be deleted.
    if (!buffer->Load(name, 0, -1, 0)) {
        delete buffer;
        DebugConsole.Output("ERROR!!! :: Failed to open file: %s for buffer_load()\n", name != nullptr ? name : "");
        return;
    }
    const int32_t id = AllocBufferSlot();
    // From here the table refers to the buffer, so it is not deleted here.
    Buffer_FillSlot(id, buffer);
    RValue_SetNumber(result, id);
}

void F_BufferLoadExt(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The whole file goes in at the buffer offset from the third argument; the buffer's kind
    // decides whether the copy may grow or wrap it.
    if (IBuffer* buffer = BufferArg(args, 0))
        buffer->Load(KKGetString(args, 1), 0, -1, KKGetInt32(args, 2));
}

void F_BufferLoadPartial(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The numbers are file offset, byte count and buffer offset. A file offset past the end falls
    // back to the last byte: 150 in a 100-byte file loads at most 1 byte.
    if (IBuffer* buffer = BufferArg(args, 0))
        buffer->Load(KKGetString(args, 1), KKGetInt32(args, 2), KKGetInt32(args, 3), KKGetInt32(args, 4));
}

void F_BufferCopy(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t sourceId = KKGetInt32(args, 0);
    const int32_t destId = KKGetInt32(args, 3);
    IBuffer* source = GetIBuffer(sourceId);
    IBuffer* dest = GetIBuffer(destId);
    // With two bad ids, only the source is reported.
    if (source == nullptr) {
        KKError("Illegal Source Buffer Index %d", sourceId);
        return;
    }
    if (dest == nullptr) {
        KKError("Illegal Destination Buffer Index %d", destId);
        return;
    }
    // Compares the objects found, not the arguments, so an id given in two different forms is
    // caught as well.
    if (source == dest) {
        KKError("Source and Destination buffers can't be the same");
        return;
    }
    source->Copy(KKGetInt32(args, 1), KKGetInt32(args, 2), dest, KKGetInt32(args, 4));
    RValue_SetNumber(result, 0.0);
}

void F_BufferExists(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    SetBool(result, ProbeBuffer(args, argc) != nullptr);
}

void F_BufferGetType(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const IBuffer* buffer = ProbeBuffer(args, argc);
    RValue_SetNumber(result, buffer != nullptr ? buffer->m_Kind : -1);
}

void F_BufferGetAlignment(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const IBuffer* buffer = ProbeBuffer(args, argc);
    RValue_SetNumber(result, buffer != nullptr ? buffer->m_Alignment : -1);
}

void F_BufferFill(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The script order differs from Fill's: args[4] goes second, ahead of args[2] and args[3].
    if (IBuffer* buffer = BufferArg(args, 0))
        buffer->Fill(KKGetInt32(args, 1), KKGetInt32(args, 4), KKGetInt32(args, 2), &args[3], -1, true);
}

void F_BufferGetSize(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const IBuffer* buffer = BufferArg(args, 0);
    // This is m_Size, which is kept apart from the used size that saving goes by.
    RValue_SetNumber(result, buffer != nullptr ? buffer->m_Size : -1);
}

void F_BufferTell(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const IBuffer* buffer = BufferArg(args, 0);
    RValue_SetNumber(result, buffer != nullptr ? buffer->m_Position : -1);
}

void F_BufferResize(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    IBuffer* buffer = BufferArg(args, 0);
    if (buffer == nullptr)
        return;
    // Sounds play from this buffer, so its size is fixed while one of them remains.
    if (buffer->m_AudioRefCount > 0) {
        KKError("Cannot resize buffer, %d audio buffer sounds still play from it", buffer->m_AudioRefCount);
        return;
    }
    buffer->Resize(KKGetInt32(args, 1));
}

// The method writes result itself from the two integer arguments. SHA1, CRC32 and base64 encoding
// below work the same way, and a bad id leaves result as it was.
void F_BufferMD5(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (IBuffer* buffer = BufferArg(args, 0))
        buffer->MD5(result, KKGetInt32(args, 1), KKGetInt32(args, 2));
}

void F_BufferSHA1(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (IBuffer* buffer = BufferArg(args, 0))
        buffer->SHA1(result, KKGetInt32(args, 1), KKGetInt32(args, 2));
}

void F_BufferCRC32(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (IBuffer* buffer = BufferArg(args, 0))
        buffer->CRC32(result, KKGetInt32(args, 1), KKGetInt32(args, 2));
}

void F_BufferBase64Encode(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (IBuffer* buffer = BufferArg(args, 0))
        buffer->Base64Encode(result, KKGetInt32(args, 1), KKGetInt32(args, 2));
}

void F_BufferBase64Decode(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, -1.0);
    auto* buffer = new Buffer_Standard();
    // Decodes into a fresh buffer first, as F_BufferLoad does with a file: on failure no slot is
    // taken and result stays -1.
    if (!buffer->Base64Decode(KKGetString(args, 0), 0, -1)) {
        delete buffer;
        return;
    }
    const int32_t id = AllocBufferSlot();
    Buffer_FillSlot(id, buffer);
    RValue_SetNumber(result, id);
}

void F_BufferBase64DecodeExt(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Decodes into the existing buffer, so there is no id to return.
    if (IBuffer* buffer = BufferArg(args, 0))
        buffer->Base64Decode(KKGetString(args, 1), KKGetInt32(args, 2), -1);
}

void F_BufferSizeof(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Takes a data type, not a buffer id, so no buffer is looked up.
    RValue_SetNumber(result, BufferTypeSize(KKGetInt32(args, 0)));
}

void F_BufferGetAddress(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (IBuffer* buffer = BufferArg(args, 0)) {
        // Clears result, then sets pointer and kind by hand. The pointer is a snapshot of m_pData:
        // it is not updated if the buffer later gets another block.
        RValue_SetUndefined(result);
        result->ptr = buffer->m_pData;
        result->kind = KIND_PTR;
    }
}

void F_BufferGetSurface(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    CopySurface(args, true);
}

void F_BufferSetSurface(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    CopySurface(args, false);
}

void F_BufferSetUsedSize(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    IBuffer* buffer = BufferArg(args, 0);
    if (buffer == nullptr)
        return;
    const int32_t size = KKGetInt32(args, 1);
    // Raised rather than clamped, so RaiseUsed receives 0 or more.
    if (size < 0) {
        KKError("Illegal size passed to buffer_set_used_size %d", size);
        return;
    }
    buffer->RaiseUsed(size);
}

void F_BufferCompress(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Set first because both failure paths, a bad id and an empty block, return without setting
    // result.
    RValue_SetNumber(result, -1.0);
    IBuffer* buffer = GetIBuffer(KKGetInt32(args, 0));
    if (buffer == nullptr) {
        KKError("Error in buffer_compress(): Illegal Buffer Index");
        return;
    }
    int32_t count = 0;
    uint8_t* block = buffer->Compress(KKGetInt32(args, 1), KKGetInt32(args, 2), &count);
    StoreBlock(result, buffer, block, count);
}

void F_BufferDecompress(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, -1.0);
    IBuffer* buffer = GetIBuffer(KKGetInt32(args, 0));
    if (buffer == nullptr) {
        KKError("Error in buffer_decompress(): Illegal Buffer Index");
        return;
    }
    int32_t count = 0;
    // Takes no range, unlike Compress; count receives the size of the new block, which StoreBlock
    // needs.
    uint8_t* block = buffer->Decompress(&count);
    StoreBlock(result, buffer, block, count);
}

int32_t Buffer_WriteBytes(int32_t id, const uint8_t* bytes, int32_t count)
{
    IBuffer* buffer = GetIBuffer(id);
    if (buffer == nullptr) {
        KKError("Illegal Buffer Index %d", id);
        return -1;
    }
    // Written as count elements of one byte each.
    return buffer->WriteArray(BUFFER_U8, bytes, count);
}

int32_t Buffer_WriteValue(int32_t id, int32_t type, const RValue* value)
{
    IBuffer* buffer = GetIBuffer(id);
    if (buffer == nullptr) {
        KKError("Illegal Buffer Index %d", id);
        return -1;
    }
    // The same method that F_BufferWrite calls, so engine values are converted just as script
    // values are.
    return buffer->Write(type, value);
}
