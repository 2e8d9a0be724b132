// Typed reads and writes at the cursor and at offsets, with the end-of-buffer rule of each kind.
#include "Files/Buffer/Buffer_Encode.h"
#include "Files/Buffer/IBuffer.h"

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Getters.h"

#include <algorithm>
#include <cstring>

namespace {
// Bytes of the fixed-width types 1..12 (0 for the text types), without a call.
constexpr int8_t FIXED_WIDTHS[BUFFER_TEXT + 1] = {0, 1, 1, 2, 2, 4, 4, 2, 4, 8, 1, 0, 8, 0};

inline int32_t FixedWidth(int32_t type)
{
    // The range test keeps unknown codes off the table; their width of 0 then makes FitsDirectly
    // refuse them.
    return type >= 0 && type <= BUFFER_TEXT ? FIXED_WIDTHS[type] : 0;
}

// A fixed-width element whose bytes lie wholly inside a buffer that does not wrap: the common case
// of typed access, done with one store or load of the width instead of the general road.
inline bool FitsDirectly(int32_t position, int32_t size, int32_t width, bool wraps)
{
    // Subtracting from the size avoids the overflow that position + width could have near
    // INT32_MAX. With size 10 and width 4 the last place is 6; with size 2 the limit is -2 and
    // nothing fits.
    return width > 0 && !wraps && position >= 0 && position <= size - width;
}

template <typename T> inline void StoreAt(uint8_t* at, T value)
{
    // memcpy allows any byte offset, which a store through a cast pointer would not.
    std::memcpy(at, &value, sizeof(T));
}

template <typename T> inline T LoadAt(const uint8_t* at)
{
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

inline int32_t Int32Of(double d)
{
    return Int64_Low32(Double_TruncToInt64(d));
}

// Negative numbers wrap through 32 bits, as the argument getter reads them.
inline uint32_t Uint32Of(double d)
{
    return d < 0.0 ? static_cast<uint32_t>(Double_TruncToInt32(d)) : static_cast<uint32_t>(Int32Of(d));
}

// Stores a plain number as one fixed-width element, converted as the argument getters convert it;
// false for the types that take the general road (half floats, bools, texts).
inline bool StoreNumber(int32_t type, double d, uint8_t* at)
{
    // Signed and unsigned bytes share a case because the stored bits are equal: -1 and 255 both
    // give byte 255, and 300 keeps its low byte, 44.
    switch (type) {
    case BUFFER_U8:
    case BUFFER_S8:
        *at = static_cast<uint8_t>(Int32Of(d));
        return true;
    case BUFFER_U16:
        StoreAt(at, static_cast<uint16_t>(Uint32Of(d)));
        return true;
    case BUFFER_S16:
        StoreAt(at, static_cast<int16_t>(Int32Of(d)));
        return true;
    case BUFFER_U32:
        StoreAt(at, Uint32Of(d));
        return true;
    case BUFFER_S32:
        StoreAt(at, Int32Of(d));
        return true;
    case BUFFER_F32:
        StoreAt(at, Double_ToFloat(d));
        return true;
    case BUFFER_F64:
        StoreAt(at, d);
        return true;
    case BUFFER_U64:
        StoreAt(at, Double_TruncToInt64(d));
        return true;
    // Nothing has been stored at this point, so the caller can still take the general road.
    default:
        return false;
    }
}

// Overwrites the fields without releasing anything, so out must not hold a reference; Read checks
// that before it comes here.
inline void SetInteger(RValue* out, int64_t value, uint32_t kind)
{
    out->v64 = value;
    out->flags = 0;
    out->kind = kind;
}

inline void SetReal(RValue* out, double value)
{
    out->val = value;
    out->flags = 0;
    out->kind = KIND_NUMBER;
}

// The value of one fixed-width element into a result that holds no reference, as
// Buffer_DecodeValue gives it; false for the types that take the general road.
inline bool LoadValue(int32_t type, const uint8_t* at, RValue* out)
{
    // The cast or load type decides the sign: byte 200 reads as 200 for the unsigned type and as
    // -56 for the signed one.
    switch (type) {
    case BUFFER_U8:
    case BUFFER_BOOL:
        SetInteger(out, *at, KIND_INT32);
        return true;
    case BUFFER_S8:
        SetInteger(out, static_cast<int8_t>(*at), KIND_INT32);
        return true;
    case BUFFER_U16:
        SetInteger(out, LoadAt<uint16_t>(at), KIND_INT32);
        return true;
    case BUFFER_S16:
        SetInteger(out, LoadAt<int16_t>(at), KIND_INT32);
        return true;
    case BUFFER_U32:
        // Values above 2147483647 do not fit the 32-bit kind, so this type is returned as a 64-bit
        // integer.
        SetInteger(out, LoadAt<uint32_t>(at), KIND_INT64);
        return true;
    case BUFFER_S32:
        SetInteger(out, LoadAt<int32_t>(at), KIND_INT32);
        return true;
    case BUFFER_F32:
        SetReal(out, LoadAt<float>(at));
        return true;
    case BUFFER_F64:
        SetReal(out, LoadAt<double>(at));
        return true;
    case BUFFER_U64:
        // The bits are taken as signed, so a stored value of 2^63 or more comes back negative.
        SetInteger(out, LoadAt<int64_t>(at), KIND_INT64);
        return true;
    default:
        return false;
    }
}
} // namespace

// Typed access of a plain number that fits in place takes no call: the general road below serves
// the rest.
int32_t IBuffer::Write(int32_t type, const RValue* value)
{
    // Aligning comes first because the fit test depends on the final cursor. WriteGeneral starts
    // from this aligned cursor and does not align again.
    AlignPosition();
    const int32_t width = FixedWidth(type);
    // The order of the tests matters: StoreNumber writes to memory, so it must come last, after
    // the kind and the bounds are known to be good.
    if (RValue_Kind(*value) == KIND_NUMBER && FitsDirectly(m_Position, m_Size, width, Wraps()) &&
        StoreNumber(type, value->val, m_pData + m_Position)) [[likely]] {
        m_Position += width;
        RaiseUsed(m_Position);
        return 0;
    }
    return WriteGeneral(type, value);
}

int32_t IBuffer::WriteGeneral(int32_t type, const RValue* value)
{
    // A wrap buffer brings the cursor back and a grow buffer goes on to make room. Other kinds
    // give -2 here, before the type is looked at.
    if (m_Position >= m_Size) {
        if (Wraps())
            WrapPosition();
        else if (m_Kind != BUFFER_GROW)
            return -2;
    }
    BufferElement element;
    // The value is encoded before the buffer is touched, so a bad type or value changes no bytes.
    if (type < BUFFER_U8 || type > BUFFER_TEXT || !Buffer_EncodeValue(type, value, false, &element))
        return -1;
    const int64_t n = element.length;
    const int64_t end = static_cast<int64_t>(m_Position) + n;
    if (Wraps()) {
        WrapCopyIn(element.data, n);
        // end was taken before the copy moved the cursor. With size 10, cursor 8 and 4 bytes it is
        // 12, which RaiseUsed cuts to 10, while the cursor is now 2.
        RaiseUsed(end);
        return 0;
    }
    if (end > m_Size) {
        // The 1024 held back is the largest alignment, so Resize can add its spare bytes without
        // passing INT32_MAX.
        if (m_Kind != BUFFER_GROW || end > INT32_MAX - 1024)
            return -2;
        // Doubling keeps a run of small writes from reallocating each time: size 10 with end 45
        // goes through 20 and 40 to 80. An empty buffer starts from 4, as doubling 0 would never
        // end.
        int64_t size = m_Size == 0 ? 4 : static_cast<int64_t>(m_Size) * 2;
        while (size < end)
            size *= 2;
        Resize(static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX - 1024)));
        // The size is tested again because Resize leaves the buffer unchanged when it cannot
        // allocate.
        if (end > m_Size)
            return -2;
    }
    if (n > 0)
        std::memcpy(m_pData + m_Position, element.data, static_cast<size_t>(n));
    m_Position = static_cast<int32_t>(end);
    RaiseUsed(end);
    return 0;
}

// All or nothing: when the bytes do not fit and the buffer cannot grow, none are written and the
// cursor stays. GetSurface relies on this to stop at a whole row.
int32_t IBuffer::WriteArray(int32_t type, const uint8_t* bytes, int32_t count)
{
    if (type != BUFFER_U8)
        return -4;
    if (count <= 0 || bytes == nullptr)
        return 0;
    const int32_t start = std::max(m_Position, 0);
    const int64_t end = static_cast<int64_t>(start) + count;
    if (end > m_Size) {
        if (m_Kind != BUFFER_GROW || end > INT32_MAX - 1024)
            return -2;
        // Takes the larger of double the size and the need: from size 10, end 12 gives 20 and end
        // 45 gives 45.
        Resize(static_cast<int32_t>(std::max<int64_t>(static_cast<int64_t>(m_Size) * 2, end)));
        if (end > m_Size)
            return -2;
    }
    std::memcpy(m_pData + start, bytes, static_cast<size_t>(count));
    m_Position = static_cast<int32_t>(end);
    RaiseUsed(end);
    return 0;
}

int32_t IBuffer::Read(int32_t type, RValue* out)
{
    AlignPosition();
    const int32_t width = FixedWidth(type);
    // A result that holds a reference takes the general road, because LoadValue would overwrite it
    // without releasing it.
    if (!RValue_IsRefKind(out->kind) && FitsDirectly(m_Position, m_Size, width, Wraps()) &&
        LoadValue(type, m_pData + m_Position, out)) [[likely]] {
        m_Position += width;
        return 0;
    }
    return ReadGeneral(type, out);
}

int32_t IBuffer::ReadGeneral(int32_t type, RValue* out)
{
    // Gives out a defined value early, so an unknown type returns -1 with 0 in it.
    RValue_SetNumber(out, 0.0);
    if (m_Position >= m_Size) {
        if (!Wraps()) {
            RValue_SetNumber(out, -3.0);
            return -1;
        }
        WrapPosition();
    }
    if (type == BUFFER_STRING || type == BUFFER_TEXT) {
        // Decoding is limited to the bytes up to the end of the buffer, in a wrap buffer too. The
        // extra 1 steps over the terminator: a three-letter text at 4 leaves the cursor at 8.
        const int64_t length = Buffer_DecodeText(m_pData + m_Position, m_Size - m_Position, out);
        m_Position = static_cast<int32_t>(std::min<int64_t>(m_Position + length + 1, INT32_MAX));
        return 0;
    }
    const int32_t n = BufferTypeSize(type);
    if (n == 0)
        return -1;
    // Eight bytes hold the widest fixed-size type.
    uint8_t bytes[8];
    if (Wraps()) {
        WrapCopyOut(bytes, n);
    } else {
        // A failed read leaves the cursor at its aligned place and takes no partial element.
        if (static_cast<int64_t>(m_Position) + n > m_Size) {
            RValue_SetNumber(out, -3.0);
            return -1;
        }
        std::memcpy(bytes, m_pData + m_Position, static_cast<size_t>(n));
        m_Position += n;
    }
    Buffer_DecodeValue(type, bytes, out);
    return 0;
}

void IBuffer::Peek(int32_t offset, int32_t type, RValue* out)
{
    if (offset < 0 || m_Size < 1)
        return;
    const int32_t n = BufferTypeSize(type);
    // Only a wrap buffer folds the offset back into range. In the others an element that would
    // cross the end is refused, and out keeps its old value.
    if (Wraps())
        offset %= m_Size;
    else if (offset > m_Size - n)
        return;
    if (type == BUFFER_STRING || type == BUFFER_TEXT) {
        Buffer_DecodeText(m_pData + offset, m_Size - offset, out);
        return;
    }
    RValue_SetNumber(out, 0.0);
    uint8_t bytes[8];
    // Only a wrap buffer can continue at 0 in the middle of an element: size 10, offset 8 and
    // width 4 read bytes 8, 9, 0 and 1.
    for (int32_t i = 0, p = offset; i < n; ++i) {
        bytes[i] = m_pData[p];
        if (++p >= m_Size)
            p = 0;
    }
    Buffer_DecodeValue(type, bytes, out);
}

void IBuffer::Poke(int32_t offset, int32_t type, const RValue* value)
{
    if (offset < 0 || type < BUFFER_U8 || type > BUFFER_TEXT || m_Size < 1)
        return;
    BufferElement element;
    // Byte types skip the encoder and keep the low byte of the integer, so 257 stores 1.
    if (type == BUFFER_U8 || type == BUFFER_S8) {
        element.bytes[0] = static_cast<uint8_t>(KKGetInt32(value, 0));
        element.data = element.bytes;
        element.length = 1;
    } else if (!Buffer_EncodeValue(type, value, false, &element)) {
        return;
    }
    const int64_t n = element.length;
    // The range is settled before any byte changes, so a refused poke leaves both the data and the
    // used size alone.
    if (Wraps())
        offset %= m_Size;
    else if (offset > m_Size - n)
        return;
    // An element that wraps has an end beyond the size; RaiseUsed then marks the whole buffer as
    // used.
    RaiseUsed(offset + n);
    for (int64_t i = 0, p = offset; i < n; ++i) {
        m_pData[p] = element.data[i];
        if (++p >= m_Size)
            p = 0;
    }
}

int32_t Buffer_Fast::Write(int32_t type, const RValue* value)
{
    if (type != BUFFER_U8)
        return -4;
    if (m_Position >= m_Size || m_Position < 0)
        return -2;
    // The used size is one past the highest byte written, so a write at 5 with used 3 makes it 6.
    if (m_Position >= m_UsedSize)
        m_UsedSize = m_Position + 1;
    m_pData[m_Position++] = static_cast<uint8_t>(KKGetInt32(value, 0));
    return 0;
}

int32_t Buffer_Fast::Read(int32_t type, RValue* out)
{
    // Failures leave 0 in out; the past-end marker -3 of the general road is not used here, so
    // callers must look at the return code.
    RValue_SetNumber(out, 0.0);
    if (type != BUFFER_U8)
        return -4;
    if (m_Position >= m_Size || m_Position < 0)
        return -2;
    RValue_SetNumber(out, m_pData[m_Position++]);
    return 0;
}

void Buffer_Fast::Peek(int32_t offset, int32_t type, RValue* out)
{
    // Unlike the base version, a wrong type or an offset out of range sets out to 0 instead of
    // leaving it alone.
    RValue_SetNumber(out, 0.0);
    if (type == BUFFER_U8 && offset >= 0 && offset < m_Size)
        RValue_SetNumber(out, m_pData[offset]);
}

void Buffer_Fast::Poke(int32_t offset, int32_t type, const RValue* value)
{
    if (type != BUFFER_U8 || offset < 0 || offset >= m_Size)
        return;
    m_pData[offset] = static_cast<uint8_t>(KKGetInt32(value, 0));
    // A poke past the used bytes extends the used size just as a write does, but the cursor does
    // not move.
    if (offset >= m_UsedSize)
        m_UsedSize = offset + 1;
}
