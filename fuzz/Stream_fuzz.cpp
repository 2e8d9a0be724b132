// Feeds arbitrary bytes to a stream's readers, one after another in the order the first byte's bits
// pick: block lengths and compressed blocks that lie about the data must be refused or give short
// results, never be followed past the data.

#include "Files/Support/Support_Stream.h"
#include "Platform/MemoryManager.h"

#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 16))
        return 0;
    const uint8_t plan = data[0];
    CStream stream(0);
    stream.Write(data + 1, static_cast<int32_t>(size - 1));
    // Reads see exactly the input: the growth slack is borrowed away.
    CStream view(0);
    if (!view.BorrowFrom(&stream, 0, static_cast<int64_t>(size - 1)))
        return 0;
    uint8_t bytes[64];
    for (int step = 0; step < 16 && view.GetPosition() < view.GetSize(); ++step) {
        switch ((plan >> (step % 4 * 2)) & 3) {
        case 0: {
            char* text = nullptr;
            view.ReadString(&text);
            MemoryManager::Free(text);
            view.ReadDouble();
            break;
        }
        case 1: {
            std::unique_ptr<CStream> block(view.ReadStream());
            view.SkipBlock();
            break;
        }
        case 2: {
            std::unique_ptr<CStream> inflated(view.ZDecompressStream());
            if (inflated != nullptr && inflated->GetSize() > 0)
                inflated->ReadBytes(bytes, sizeof bytes);
            break;
        }
        default:
            view.ReadScrambled(bytes, sizeof bytes, plan);
            view.ReadInt64();
            break;
        }
    }
    return 0;
}
