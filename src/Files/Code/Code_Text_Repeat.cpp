// The repetition of a text.
#include "Files/Code/Code_Text.h"

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Value.h"
#include "Platform/MemoryManager.h"

#include <cstring>

// The value is read as the count first and replaced only once the whole result is built, because
// both share one record.
void KKStringRepeat(RValue* countAndResult, const RValue* text)
{
    const int32_t count = RValue_ToInt32(countAndResult);
    const char* piece = "";
    if (RValue_Kind(*text) == KIND_STRING && text->pRefString != nullptr && text->pRefString->m_pText != nullptr)
        piece = text->pRefString->m_pText;
    const uint64_t length = std::strlen(piece);
    // Multiplied in 64 bits: 65536 bytes times 65536 would wrap to 0 in 32 bits and pass the
    // length check. A zero or negative count gives an empty string.
    const uint64_t total = count > 0 ? length * uint64_t(count) : 0;
    // A string's length is a 32-bit count.
    if (total >= 0x80000000u) {
        KKError("string repeat result of %llu bytes is too long", static_cast<unsigned long long>(total));
        KKSetString(countAndResult, "");
        return;
    }
    auto* repeated = static_cast<char*>(MemoryManager::Alloc(total + 1, __FILE__, __LINE__, false));
    if (repeated == nullptr) {
        KKSetString(countAndResult, "");
        return;
    }
    // An empty piece makes total 0, so the loop is never entered with a step of 0.
    for (uint64_t i = 0; i < total; i += length)
        std::memcpy(repeated + i, piece, length);
    repeated[total] = '\0';
    KKSetString(countAndResult, repeated);
    MemoryManager::Free(repeated);
}
