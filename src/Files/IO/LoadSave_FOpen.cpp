/*
 * Gives the game file handles in the manner of C stdio, with a memory buffer in place of an open
 * file. Opening picks the source and sets the starting position; the calls that follow share that
 * one position, and closing saves the first m_UsedSize bytes of a writing handle. A null handle is
 * accepted throughout: it counts as being at the end, and reads and writes through it do nothing.
 */
#include "Files/IO/LoadSave_FOpen.h"

#include "Files/Buffer/IBuffer.h"
#include "Files/Support/LoadSave.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {
struct Mode {
    bool read = false;
    bool write = false;
    bool append = false;
    bool text = false;
};

// 'w' does not set read, so "w" and "w+" start from an empty buffer, while "r+" and "a" load the
// old content first. Null or a string without known letters sets no flag, and the open then
// returns null.
Mode ParseMode(const char* mode)
{
    Mode parsed;
    for (const char* p = mode != nullptr ? mode : ""; *p != '\0'; ++p) {
        switch (*p) {
        case 'r':
            parsed.read = true;
            break;
        case 'w':
        case '+':
            parsed.write = true;
            break;
        case 'a':
            parsed.read = parsed.write = parsed.append = true;
            break;
        case 't':
            parsed.text = true;
            break;
        default:
            break;
        }
    }
    return parsed;
}

// Takes over the buffer, which is deleted at close. The name and write flag must start out zero,
// as a reading handle never sets them.
LoadSaveFOpen_Handle* NewHandle(IBuffer* buffer)
{
    auto* handle = static_cast<LoadSaveFOpen_Handle*>(KK_ALLOC(sizeof(LoadSaveFOpen_Handle), true));
    handle->buffer = buffer;
    handle->buffer->m_UsedSize = 0;
    return handle;
}

LoadSaveFOpen_Handle* NewHandle(const void* bytes, int32_t count)
{
    auto* buffer = new Buffer_Standard(count, BUFFER_GROW, 1);
    if (count > 0)
        std::memcpy(buffer->m_pData, bytes, static_cast<size_t>(count));
    return NewHandle(buffer);
}

bool IsSpace(uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The longest number text looked at: far more digits than a double can tell apart.
constexpr size_t kNumberWindow = 4096;
} // namespace

LoadSaveFOpen_Handle* LoadSaveFOpen_Open(const char* name, const char* mode)
{
    if (name == nullptr || name[0] == '\0')
        return nullptr;
    const Mode parsed = ParseMode(mode);
    LoadSaveFOpen_Handle* handle = nullptr;
    if (parsed.read) {
        // The file is held whole, so one past the limit is refused; a writing handle then never
        // replaces it either.
        if (!LoadSave_WithinReadLimit(name, false))
            return nullptr;
        int32_t size = 0;
        char* data = LoadSave_ReadBundleFile(name, &size);
        if (data == nullptr)
            data = LoadSave_ReadSaveFile(name, &size);
        if (data != nullptr) {
            // The block read becomes the handle's buffer: the file is in memory once.
            handle = NewHandle(new Buffer_Standard(data, size, BUFFER_GROW, 1, true));
            // The mark stays in the buffer and counts in its size; only the starting position
            // skips it, so a seek to 0 lands before it.
            if (parsed.text && size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0)
                handle->buffer->m_Position = 3;
        } else if (parsed.write && LoadSave_SaveFileSize(name) > 0) {
            // A file that is there but cannot be read whole is never replaced by an empty one.
            return nullptr;
        }
    }
    if (parsed.write) {
        // There is no handle yet for a "w" mode or a missing file, so the buffer starts empty.
        // Appending only sets the starting position: after a seek, writes go to the new place.
        if (handle == nullptr)
            handle = NewHandle(nullptr, 0);
        else if (parsed.append)
            handle->buffer->m_Position = handle->buffer->m_Size;
        // Whatever was read is kept: the file is written back whole, never cut at the last write.
        handle->buffer->m_UsedSize = handle->buffer->m_Size;
        handle->name = KKStrDup(name);
        handle->write = 1;
    }
    if (handle != nullptr)
        handle->text = parsed.text ? 1 : 0;
    return handle;
}

LoadSaveFOpen_Handle* LoadSaveFOpen_OpenBytes(const void* bytes, size_t count, bool text)
{
    if (count > static_cast<size_t>(std::numeric_limits<int32_t>::max() - 1024))
        return nullptr;
    LoadSaveFOpen_Handle* handle = NewHandle(bytes, static_cast<int32_t>(count));
    handle->text = text ? 1 : 0;
    return handle;
}

bool LoadSaveFOpen_Close(LoadSaveFOpen_Handle* handle)
{
    if (handle == nullptr)
        return false;
    bool saved = true;
    // The save needs the name and the buffer, so it comes before the frees. Those run even when
    // the save fails, and the handle is gone either way.
    if (handle->write != 0 && handle->name != nullptr)
        saved = handle->buffer->Save(handle->name, 0, handle->buffer->m_UsedSize);
    MemoryManager::Free(handle->name);
    delete handle->buffer;
    MemoryManager::Free(handle);
    return saved;
}

size_t LoadSaveFOpen_Read(void* destination, size_t size, size_t count, LoadSaveFOpen_Handle* handle)
{
    // Size 0 is ruled out before the division, and dividing avoids an overflowing product: with
    // size 4, a count of 536870912 is above 2147483647 / 4 = 536870911 and is refused whole. The
    // result counts bytes, not items as fread does.
    if (handle == nullptr || size == 0 || count > static_cast<size_t>(std::numeric_limits<int32_t>::max()) / size)
        return 0;
    return static_cast<size_t>(handle->buffer->ReadBlock(destination, 1, static_cast<int32_t>(size * count)));
}

size_t LoadSaveFOpen_Write(const void* source, size_t size, size_t count, LoadSaveFOpen_Handle* handle)
{
    // The write flag is not tested here: bytes written through a reading handle go to its buffer,
    // but closing does not save them.
    if (handle == nullptr || size == 0 || count > static_cast<size_t>(std::numeric_limits<int32_t>::max()) / size)
        return 0;
    return static_cast<size_t>(handle->buffer->WriteBlock(source, 1, static_cast<int32_t>(size * count)));
}

int32_t LoadSaveFOpen_Seek(LoadSaveFOpen_Handle* handle, int32_t offset, int32_t whence)
{
    if (handle == nullptr)
        return 0;
    IBuffer& buffer = *handle->buffer;
    if (whence == 0 || whence == 1 || whence == 2) {
        buffer.Seek(whence, offset);
        // The size itself is a valid position, so writing can go on at the end. A position that
        // ReadByte moved beyond it is brought back.
        buffer.m_Position = std::clamp(buffer.m_Position, 0, buffer.m_Size);
    }
    return buffer.m_Position;
}

int32_t LoadSaveFOpen_Tell(LoadSaveFOpen_Handle* handle)
{
    return handle != nullptr ? handle->buffer->m_Position : 0;
}

int32_t LoadSaveFOpen_Size(LoadSaveFOpen_Handle* handle)
{
    return handle != nullptr ? handle->buffer->m_Size : 0;
}

int32_t LoadSaveFOpen_ReadByte(LoadSaveFOpen_Handle* handle)
{
    if (handle == nullptr)
        return 255;
    IBuffer& buffer = *handle->buffer;
    const int32_t position = buffer.m_Position;
    // At the largest int32_t the position stays put, since adding 1 would overflow.
    if (position < std::numeric_limits<int32_t>::max())
        buffer.m_Position = position + 1;
    return position >= 0 && position < buffer.m_Size ? buffer.m_pData[position] : 255;
}

// The pointer leads into the buffer without a terminator, so use it with length and before the
// next write or close. For "ab" CR LF "cd" the plain mode gives 2 bytes and stays on CR, where
// another call gives length 0 until the caller steps past; with readLineFeed the first call gives
// 4 bytes.
const char* LoadSaveFOpen_ReadLine(LoadSaveFOpen_Handle* handle, bool readLineFeed, size_t* length)
{
    *length = 0;
    if (LoadSaveFOpen_Eof(handle))
        return nullptr;
    IBuffer& buffer = *handle->buffer;
    const uint8_t* start = buffer.m_pData + std::max(buffer.m_Position, 0);
    const uint8_t* end = buffer.m_pData + buffer.m_Size;
    const uint8_t* stop = readLineFeed ? static_cast<const uint8_t*>(std::memchr(start, '\n', size_t(end - start)))
                                       : std::find_if(start, end, [](uint8_t c) { return c == '\n' || c == '\r'; });
    if (stop == nullptr)
        stop = end;
    else if (readLineFeed)
        ++stop;
    *length = size_t(stop - start);
    buffer.m_Position = static_cast<int32_t>(stop - buffer.m_pData);
    return reinterpret_cast<const char*>(start);
}

int32_t LoadSaveFOpen_ReadReal(LoadSaveFOpen_Handle* handle, double* value)
{
    *value = 0.0;
    if (handle == nullptr)
        return 0;
    IBuffer& buffer = *handle->buffer;
    int32_t position = std::max(buffer.m_Position, 0);
    while (position < buffer.m_Size && IsSpace(buffer.m_pData[position]))
        ++position;
    // The white space stays consumed even when no number follows.
    buffer.m_Position = std::max(buffer.m_Position, position);
    // The number is converted from a terminated copy of the bytes up to the next white space, so the
    // conversion never reads past the file.
    size_t length = 0;
    while (position + length < static_cast<size_t>(buffer.m_Size) && length < kNumberWindow &&
           !IsSpace(buffer.m_pData[position + length]))
        ++length;
    if (length == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(buffer.m_pData) + position, length);
    char* end = nullptr;
    // For two spaces and "12abc 7" the copy is "12abc", strtod stops after 12, and the position
    // goes from 2 to 4. The result is 2, as skipped white space is not counted.
    const double read = std::strtod(text.c_str(), &end);
    const int32_t consumed = static_cast<int32_t>(end - text.c_str());
    if (consumed > 0) {
        *value = read;
        buffer.m_Position = position + consumed;
    }
    return consumed;
}

size_t LoadSaveFOpen_WriteText(LoadSaveFOpen_Handle* handle, const char* text)
{
    if (handle == nullptr || text == nullptr || text[0] == '\0')
        return 0;
    std::string converted;
    for (const char* p = text; *p != '\0'; ++p) {
        // The test for the first character comes first, so p[-1] never reads before the text. "a"
        // LF "b" CR LF grows from 5 bytes to 6, and the result counts the converted bytes.
        if (*p == '\n' && (p == text || p[-1] != '\r'))
            converted += '\r';
        converted += *p;
    }
    return LoadSaveFOpen_Write(converted.data(), 1, converted.size(), handle);
}

bool LoadSaveFOpen_Eof(LoadSaveFOpen_Handle* handle)
{
    return handle == nullptr || handle->buffer->m_Position >= handle->buffer->m_Size;
}

bool LoadSaveFOpen_Eoln(LoadSaveFOpen_Handle* handle)
{
    // Ruling out the end first also covers a null handle, so the byte looked at below exists.
    if (LoadSaveFOpen_Eof(handle))
        return true;
    const uint8_t c = handle->buffer->m_pData[std::max(handle->buffer->m_Position, 0)];
    return c == '\r' || c == '\n';
}
