/*
 * Converts single script values to the raw bytes of a buffer data type and back. Encoding fills a
 * BufferElement whose data points either at its own eight bytes or at text borrowed from the
 * value, so data and length are read the same way in both cases. Decoding has two entries, one for
 * the fixed-width types and one for text, whose length must first be found. Numbers keep the
 * machine's own byte order.
 */
#include "Files/Buffer/Buffer_Encode.h"

#include "Files/Buffer/Buffer_Half.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Getters.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstring>

namespace {
// Frees the old content first, since writing v64 would overwrite whatever out still referred to.
// All 64 bits are set even for KIND_INT32, so a negative number is sign-extended.
void SetInteger(RValue* out, int64_t value, uint32_t kind)
{
    RValue_Free(out);
    out->v64 = value;
    out->flags = 0;
    out->kind = kind;
}

template <typename T> void Store(BufferElement* element, T value)
{
    std::memcpy(element->bytes, &value, sizeof(T));
    element->length = sizeof(T);
}

// Copying instead of casting the pointer allows a value at any byte offset, aligned or not.
template <typename T> T Load(const uint8_t* bytes)
{
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}
} // namespace

bool Buffer_EncodeValue(int32_t type, const RValue* value, bool int32Only, BufferElement* element)
{
    // Points into this very element, so a plain copy of the struct would still refer to the
    // original's bytes.
    element->data = element->bytes;
    switch (type) {
    case BUFFER_U8:
    case BUFFER_S8:
        // Both types keep the low eight bits: -1 is stored as 0xFF and 256 as 0.
        Store(element, static_cast<uint8_t>(KKGetInt32(value, 0)));
        return true;
    case BUFFER_U16:
        Store(element, static_cast<uint16_t>(int32Only ? KKGetInt32(value, 0) : KKGetUint32(value, 0)));
        return true;
    case BUFFER_S16:
        Store(element, static_cast<int16_t>(KKGetInt32(value, 0)));
        return true;
    case BUFFER_U32:
        Store(element, int32Only ? static_cast<uint32_t>(KKGetInt32(value, 0)) : KKGetUint32(value, 0));
        return true;
    case BUFFER_S32:
        Store(element, KKGetInt32(value, 0));
        return true;
    case BUFFER_F16:
        Store(element, Float_ToHalf(KKGetReal(value, 0)));
        return true;
    case BUFFER_F32:
        Store(element, KKGetFloat(value, 0));
        return true;
    case BUFFER_F64:
        Store(element, KKGetReal(value, 0));
        return true;
    case BUFFER_BOOL:
        Store(element, static_cast<uint8_t>(KKGetBool(value, 0) ? 1 : 0));
        return true;
    case BUFFER_U64:
        Store(element, RValue_ToInt64(value));
        return true;
    case BUFFER_STRING:
    case BUFFER_TEXT: {
        const char* text = RValue_Kind(*value) == KIND_STRING
                               ? (value->pRefString != nullptr ? value->pRefString->m_pText : nullptr)
                               : KKGetString(value, 0);
        if (text == nullptr)
            return false;
        element->data = reinterpret_cast<const uint8_t*>(text);
        // BUFFER_STRING counts the closing 0 byte and BUFFER_TEXT leaves it out: "abc" gives 4 and
        // 3.
        element->length = static_cast<int64_t>(std::strlen(text)) + (type == BUFFER_STRING ? 1 : 0);
        return true;
    }
    default:
        return false;
    }
}

bool Buffer_DecodeValue(int32_t type, const uint8_t* bytes, RValue* out)
{
    switch (type) {
    case BUFFER_U8:
    case BUFFER_BOOL:
        SetInteger(out, bytes[0], KIND_INT32);
        return true;
    case BUFFER_S8:
        SetInteger(out, static_cast<int8_t>(bytes[0]), KIND_INT32);
        return true;
    case BUFFER_U16:
        SetInteger(out, Load<uint16_t>(bytes), KIND_INT32);
        return true;
    case BUFFER_S16:
        SetInteger(out, Load<int16_t>(bytes), KIND_INT32);
        return true;
    case BUFFER_U32:
        // Needs KIND_INT64, as 4294967295 does not fit a signed 32-bit integer.
        SetInteger(out, Load<uint32_t>(bytes), KIND_INT64);
        return true;
    case BUFFER_S32:
        SetInteger(out, Load<int32_t>(bytes), KIND_INT32);
        return true;
    case BUFFER_F16:
        RValue_SetNumber(out, Half_ToDouble(Load<uint16_t>(bytes)));
        return true;
    case BUFFER_F32:
        RValue_SetNumber(out, Load<float>(bytes));
        return true;
    case BUFFER_F64:
        RValue_SetNumber(out, Load<double>(bytes));
        return true;
    case BUFFER_U64:
        SetInteger(out, Load<int64_t>(bytes), KIND_INT64);
        return true;
    default:
        return false;
    }
}

int64_t Buffer_DecodeText(const uint8_t* start, int64_t limit, RValue* out)
{
    const auto* zero =
        limit > 0 ? static_cast<const uint8_t*>(std::memchr(start, 0, static_cast<size_t>(limit))) : nullptr;
    // The 0 byte is not counted: 'h', 'i', 0, 'x' with limit 4 gives 2, and a limit of 0 or less
    // gives an empty text.
    const int64_t length = zero != nullptr ? zero - start : std::max<int64_t>(limit, 0);
    char* text =
        static_cast<char*>(MemoryManager::Alloc(static_cast<uint64_t>(length) + 1, "IBuffer", __LINE__, false));
    if (length > 0)
        std::memcpy(text, start, static_cast<size_t>(length));
    text[length] = '\0';
    KKSetString(out, text);
    MemoryManager::Free(text);
    return length;
}
