#pragma once
// What a buffer holds, as bytes to compare.

#include "Files/Buffer/IBuffer.h"

#include <cstdint>
#include <vector>

inline std::vector<uint8_t> BufferBytes(const IBuffer& buffer)
{
    return {buffer.m_pData, buffer.m_pData + buffer.m_Size};
}
