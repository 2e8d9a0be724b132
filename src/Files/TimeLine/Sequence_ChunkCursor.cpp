/*
 * Walks a chunk of a loaded file item by item and turns the first misfit into one load error. The
 * typed reads go through a bounds-checked reader, and the helpers here test its state afterwards,
 * so callers can read several fields and call Check once. Error latches the failure: from then on
 * the helpers that test it return failure without another message.
 */
#include "Files/TimeLine/Sequence_ChunkCursor.h"

#include "Files/GameFile/GameFile_Form.h"
#include "Platform/MemoryManager.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {
constexpr size_t kMessageBytes = 512;
}

// The reader spans from the start of the image to the end of the chunk body, so its positions are
// file offsets; the seek then skips what lies before the body.
SequenceChunkCursor::SequenceChunkCursor(const FormChunk& chunk)
    : m_image(chunk.data), m_file(chunk.File()),
      m_reader(chunk.data, static_cast<size_t>(chunk.body - chunk.data) + chunk.length),
      m_bodyStart(static_cast<size_t>(chunk.body - chunk.data))
{
    m_reader.Seek(m_bodyStart);
}

void SequenceChunkCursor::SetEntry(const char* kind, int32_t index)
{
    m_entryKind = kind;
    m_entryIndex = index;
}

bool SequenceChunkCursor::SeekRecord(uint32_t offset)
{
    if (offset < m_bodyStart || offset >= m_reader.Size() || !m_reader.Seek(offset))
        return Error("its record at offset %u lies outside the chunk", offset);
    return true;
}

void SequenceChunkCursor::Align()
{
    const size_t position = m_reader.Position();
    // Rounds up to the next multiple of 4: 13 becomes 16, while 16 stays.
    m_reader.Seek((position + 3) & ~size_t{3});
}

int32_t SequenceChunkCursor::Count(size_t minSize, const char* what)
{
    const int32_t count = m_reader.I32();
    if (!Check(what))
        return -1;
    // Dividing the remaining bytes avoids an overflowing product: with 100 bytes left and items of
    // 12, a count of 8 passes and 9 is refused. minSize must not be 0.
    if (count < 0 || static_cast<size_t>(count) > m_reader.Remaining() / minSize) {
        Error("%s count %d does not fit in the chunk", what, count);
        return -1;
    }
    return count;
}

bool SequenceChunkCursor::StringInPlace(const char** text, const char* what)
{
    const uint32_t offset = m_reader.U32();
    *text = nullptr;
    if (m_failed)
        return false;
    if (!m_reader.Ok())
        return Error("the %s does not fit in the chunk", what);
    // Offset 0 means no text, which is a success with a null pointer.
    if (offset == 0)
        return true;
    *text = m_file.CStringAt(offset);
    if (*text == nullptr)
        return Error("the %s at offset %u does not lie in the file", what, offset);
    return true;
}

bool SequenceChunkCursor::String(char** copy, const char* what)
{
    const char* text = nullptr;
    if (!StringInPlace(&text, what))
        return false;
    *copy = text != nullptr ? KKStrDup(text) : nullptr;
    return true;
}

bool SequenceChunkCursor::SkipWord(const char* what)
{
    m_reader.Skip(4);
    return Check(what);
}

bool SequenceChunkCursor::Check(const char* what)
{
    if (m_failed)
        return false;
    if (m_reader.Ok())
        return true;
    return Error("%s does not fit in the chunk", what);
}

bool SequenceChunkCursor::Error(const char* format, ...)
{
    if (m_failed)
        return false;
    char text[kMessageBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (m_entryIndex >= 0)
        Form_LoadError("%s %d: %s", m_entryKind, m_entryIndex, text);
    else
        Form_LoadError("%s", text);
    m_failed = true;
    m_reader.Fail();
    return false;
}

void SequenceChunkCursor::WriteBack(size_t at, float value)
{
    if (m_reader.Fits(at, sizeof value))
        std::memcpy(m_image + at, &value, sizeof value);
}
