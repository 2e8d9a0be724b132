// A buffer's used bytes to a save-area file, and a file (save area first, then the game's files)
// into a buffer. Names go through the file layer, which keeps them inside those two places.
#include "Files/Buffer/IBuffer.h"

#include "Files/Support/LoadSave.h"
#include "Platform/FilePaths.h"
#include "Platform/MemoryManager.h"

#include <algorithm>

bool IBuffer::Save(const char* name, int32_t offset, int32_t size)
{
    int64_t start = std::max(offset, 0);
    if (start >= m_UsedSize)
        start = std::max(m_UsedSize - 1, 0);
    const int64_t n = std::max<int64_t>(std::min<int64_t>(size < 0 ? m_UsedSize : size, m_UsedSize - start), 0);
    return LoadSave_WriteSaveFile(name, m_pData + start, static_cast<uint32_t>(n));
}

bool IBuffer::Load(const char* name, int32_t srcOffset, int32_t size, int32_t destOffset)
{
    if (name == nullptr || IsHttpAddress(name))
        return false;
    int32_t fileSize = 0;
    char* file = LoadSave_ReadGameFile(name, &fileSize);
    if (file == nullptr)
        return false;
    if (fileSize > 0) {
        int64_t from = std::max(srcOffset, 0);
        if (from >= fileSize)
            from = fileSize - 1;
        const int64_t n = std::min<int64_t>(size < 0 ? fileSize : size, fileSize - from);
        const int32_t to = std::max(destOffset, 0);
        if (n > 0)
            CopyMemoryToBuffer(this, reinterpret_cast<const uint8_t*>(file) + from, static_cast<int32_t>(n), 0,
                               static_cast<int32_t>(n), to, m_Kind == BUFFER_GROW, m_Kind == BUFFER_WRAP, false);
    }
    MemoryManager::Free(file);
    return true;
}
