#include "Files/Object/Object_InstanceSave_Reader.h"

#include "Files/Buffer/IBuffer.h"
#include "Platform/MemoryManager.h"

#include <cstring>

SaveReader::SaveReader(IBuffer* buffer) : m_pBuffer(buffer) {}

int32_t SaveReader::Remaining() const
{
    const int32_t left = m_pBuffer->m_Size - m_pBuffer->m_Position;
    return left > 0 ? left : 0;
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

bool SaveReader::ReadNumber(int32_t type, double* out, const char* field)
{
    if (!m_ok)
        return false;
    RValue value{};
    if (m_pBuffer->Read(type, &value) != 0)
        return Fail("record ends early", field);
    switch (RValue_Kind(value)) {
    case KIND_INT32:
        *out = value.v32;
        break;
    case KIND_INT64:
        *out = static_cast<double>(value.v64);
        break;
    default:
        *out = value.val;
        break;
    }
    return true;
}

bool SaveReader::S32(int32_t* out, const char* field)
{
    double v = 0.0;
    if (!ReadNumber(BUFFER_S32, &v, field))
        return false;
    *out = static_cast<int32_t>(v);
    return true;
}

bool SaveReader::U32(uint32_t* out, const char* field)
{
    double v = 0.0;
    if (!ReadNumber(BUFFER_U32, &v, field))
        return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

bool SaveReader::F32(float* out, const char* field)
{
    double v = 0.0;
    if (!ReadNumber(BUFFER_F32, &v, field))
        return false;
    *out = static_cast<float>(v);
    return true;
}

bool SaveReader::F64(double* out, const char* field)
{
    return ReadNumber(BUFFER_F64, out, field);
}

bool SaveReader::U64(uint64_t* out, const char* field)
{
    if (!m_ok)
        return false;
    RValue value{};
    if (m_pBuffer->Read(BUFFER_U64, &value) != 0)
        return Fail("record ends early", field);
    *out = static_cast<uint64_t>(value.v64);
    return true;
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
    const int32_t left = Remaining();
    if (left == 0 || std::memchr(m_pBuffer->m_pData + m_pBuffer->m_Position, 0, static_cast<size_t>(left)) == nullptr)
        return Fail("text without its end", field);
    char* text = m_pBuffer->ReadString();
    if (text == nullptr)
        return Fail("unreadable text", field);
    out->assign(text);
    MemoryManager::Free(text);
    return true;
}

bool SaveReader::Count(int32_t* out, int32_t minBytesEach, const char* field)
{
    int32_t n = 0;
    if (!S32(&n, field))
        return false;
    if (n < 0)
        return Fail("negative count", field);
    if (static_cast<int64_t>(n) * minBytesEach > Remaining())
        return Fail("count larger than the record", field);
    *out = n;
    return true;
}
