/*
 * Numeric reads go through ReadField, which checks m_ok before touching the buffer and hands a
 * short read to Fail. Bool and Count build on S32, so they stop after an earlier failure too. Fail
 * is the one place that clears m_ok, and nothing here sets it again, so a reader that has failed
 * stays failed.
 */
#include "Files/Object/Object_InstanceSave_Reader.h"

#include "Files/Buffer/IBuffer.h"
#include "Files/Buffer/Buffer_Saved.h"

SaveReader::SaveReader(IBuffer* buffer) : m_pBuffer(buffer) {}

int32_t SaveReader::Remaining() const
{
    return static_cast<int32_t>(Saved_BytesLeft(m_pBuffer));
}

bool SaveReader::Fail(const char* what, const char* field)
{
    if (m_ok) {
        m_ok = false;
        m_error = std::string("save data refused: ") + what + " at " + field + " (byte " +
                  std::to_string(m_pBuffer->m_Position) + ")";
    }
    return false;
}

template <typename Value, typename Read> bool SaveReader::ReadField(Value* out, const char* field, Read read)
{
    if (!m_ok)
        return false;
    return read(m_pBuffer, out, nullptr) || Fail("record ends early", field);
}

bool SaveReader::S32(int32_t* out, const char* field)
{
    return ReadField(out, field, Saved_ReadInt32);
}

bool SaveReader::U32(uint32_t* out, const char* field)
{
    return ReadField(out, field, Saved_ReadUInt32);
}

bool SaveReader::F32(float* out, const char* field)
{
    return ReadField(out, field, Saved_ReadFloat);
}

bool SaveReader::Bool(bool* out, const char* field)
{
    int32_t v = 0;
    if (!S32(&v, field))
        return false;
    *out = v != 0;
    return true;
}

bool SaveReader::String(std::string* out, const char* field)
{
    if (!m_ok)
        return false;
    return Saved_ReadString(m_pBuffer, out, nullptr) || Fail("text without its end", field);
}

bool SaveReader::Count(int32_t* out, int32_t minBytesEach, const char* field)
{
    // Read into a local, so out keeps its old value when the count is refused.
    int32_t n = 0;
    if (!S32(&n, field))
        return false;
    if (n < 0)
        return Fail("negative count", field);
    // The product is taken in 64 bits so a huge count cannot wrap past the check. With
    // minBytesEach 8 and 20 bytes left, 2 passes (16) and 3 is refused (24).
    if (static_cast<int64_t>(n) * minBytesEach > Remaining())
        return Fail("count larger than the record", field);
    *out = n;
    return true;
}
