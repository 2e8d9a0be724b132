#pragma once
// Checked reading of outside bytes (game files, debug symbols, saves, packets). A reader is a
// view of a block with a cursor: every read checks that the bytes lie in the block, and the first
// read that does not fit marks the reader failed. A failed reader stays failed, reads nothing and
// gives zeros, so a loader reads a whole record and tests Ok() once. Offsets and counts taken from
// the data never move the cursor outside the block, and no size computation can overflow.
// Values are little-endian and may sit at any alignment.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

static_assert(std::endian::native == std::endian::little, "the readers copy little-endian data as it is");

class ByteReader {
public:
    constexpr ByteReader() = default;
    // A null block with a size is failed from the start; a null block of size 0 is just empty.
    ByteReader(const void* data, size_t size)
        : m_data(static_cast<const uint8_t*>(data)), m_size(data != nullptr ? size : 0),
          m_failed(data == nullptr && size != 0)
    {
    }

    const uint8_t* Data() const { return m_data; }
    size_t Size() const { return m_size; }
    size_t Position() const { return m_position; }
    size_t Remaining() const { return m_size - m_position; }
    // No read has run past the end and no count or offset was out of range.
    bool Ok() const { return !m_failed; }
    void Fail() { m_failed = true; }

    // True when count bytes from offset lie in the block.
    bool Fits(size_t offset, size_t count) const { return offset <= m_size && count <= m_size - offset; }

    // Moves the cursor to an offset of the block (the end itself is allowed).
    bool Seek(size_t offset)
    {
        if (m_failed || offset > m_size)
            return Failed();
        m_position = offset;
        return true;
    }
    bool Skip(size_t count)
    {
        Take(count);
        return !m_failed;
    }

    // A copy of a trivially copyable value, the cursor moved past it; zero once failed.
    template <typename T> T Read()
    {
        static_assert(std::is_trivially_copyable_v<T>);
        T value{};
        if (const uint8_t* bytes = Take(sizeof(T)))
            std::memcpy(&value, bytes, sizeof(T));
        return value;
    }
    uint8_t U8() { return Read<uint8_t>(); }
    uint16_t U16() { return Read<uint16_t>(); }
    uint32_t U32() { return Read<uint32_t>(); }
    uint64_t U64() { return Read<uint64_t>(); }
    int8_t I8() { return Read<int8_t>(); }
    int16_t I16() { return Read<int16_t>(); }
    int32_t I32() { return Read<int32_t>(); }
    int64_t I64() { return Read<int64_t>(); }
    float F32() { return Read<float>(); }
    double F64() { return Read<double>(); }

    // The next count bytes in place, the cursor moved past them; null when they do not fit.
    const uint8_t* Bytes(size_t count) { return Take(count); }

    // A reader of its own on the next count bytes; the cursor moves past them. A failed reader
    // when they do not fit.
    ByteReader Sub(size_t count)
    {
        const uint8_t* bytes = Take(count);
        ByteReader sub(bytes, m_failed ? 0 : count);
        if (m_failed)
            sub.Fail();
        return sub;
    }

    // A u32 count of elements of elementSize bytes that must all fit in what follows it; 0 and
    // failed when they do not. Use it before sizing anything by a count from the data.
    uint32_t Count(size_t elementSize)
    {
        uint32_t count = U32();
        if (elementSize != 0 && count > Remaining() / elementSize) {
            Failed();
            return 0;
        }
        return count;
    }

    // The NUL-terminated text at the cursor, the cursor moved past its NUL; null when no NUL
    // follows within the block.
    const char* CString()
    {
        const char* text = CStringAt(m_position);
        if (text == nullptr) {
            Failed();
            return nullptr;
        }
        m_position += std::strlen(text) + 1;
        return text;
    }

    // Random access without moving the cursor or touching the failure mark.
    // A text at an offset, whose NUL lies in the block; null otherwise.
    const char* CStringAt(size_t offset) const
    {
        if (m_failed || offset >= m_size)
            return nullptr;
        const void* end = std::memchr(m_data + offset, 0, m_size - offset);
        return end != nullptr ? reinterpret_cast<const char*>(m_data + offset) : nullptr;
    }
    // CStringAt for a text stored after its u32 length, as game files store their texts: when the
    // length leads to a NUL in the block the text is taken without a search, and otherwise it is
    // searched for, so the answer is CStringAt's either way.
    const char* StoredCStringAt(size_t offset) const
    {
        if (!m_failed && offset >= 4 && offset < m_size) {
            uint32_t length;
            std::memcpy(&length, m_data + offset - 4, 4);
            if (length < m_size - offset && m_data[offset + length] == 0)
                return reinterpret_cast<const char*>(m_data + offset);
        }
        return CStringAt(offset);
    }
    // A value at an offset; false (value untouched) when it does not fit.
    template <typename T> bool ReadAt(size_t offset, T& value) const
    {
        static_assert(std::is_trivially_copyable_v<T>);
        if (m_failed || !Fits(offset, sizeof(T)))
            return false;
        std::memcpy(&value, m_data + offset, sizeof(T));
        return true;
    }
    // A reader of the same block with its cursor at offset; failed when the offset is outside.
    ByteReader At(size_t offset) const
    {
        ByteReader reader = *this;
        reader.m_position = 0;
        reader.Seek(offset);
        return reader;
    }

private:
    const uint8_t* Take(size_t count)
    {
        if (m_failed || count > m_size - m_position) {
            Failed();
            return nullptr;
        }
        const uint8_t* bytes = m_data + m_position;
        m_position += count;
        return bytes;
    }
    bool Failed()
    {
        m_failed = true;
        return false;
    }

    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
    size_t m_position = 0;
    bool m_failed = false;
};
