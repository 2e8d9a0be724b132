#pragma once
// Little-endian byte streams of the rollback state: a growable writer, and a reader that checks
// every item against the end of its data and remembers the first overrun instead of reading past it.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class RollbackWriter {
public:
    template <typename T> void Put(T value)
    {
        size_t at = m_bytes.size();
        m_bytes.resize(at + sizeof(T));
        std::memcpy(m_bytes.data() + at, &value, sizeof(T));
    }
    template <typename T> void PutAt(size_t at, T value) { std::memcpy(m_bytes.data() + at, &value, sizeof(T)); }
    void PutString(const char* text)
    {
        const char* s = text ? text : "";
        m_bytes.insert(m_bytes.end(), s, s + std::strlen(s) + 1);
    }
    void PutBlock(const void* data, size_t size)
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), p, p + size);
    }
    size_t Size() const { return m_bytes.size(); }
    const uint8_t* Data() const { return m_bytes.data(); }
    void Clear() { m_bytes.clear(); }

private:
    std::vector<uint8_t> m_bytes;
};

class RollbackReader {
public:
    RollbackReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    template <typename T> T Get()
    {
        T value{};
        if (!Need(sizeof(T)))
            return value;
        std::memcpy(&value, m_data + m_at, sizeof(T));
        m_at += sizeof(T);
        return value;
    }
    // A zero-terminated text; an unterminated one is an overrun.
    std::string GetString()
    {
        if (m_failed)
            return {};
        const void* end = std::memchr(m_data + m_at, 0, m_size - m_at);
        if (!end) {
            m_failed = true;
            return {};
        }
        size_t length = static_cast<size_t>(static_cast<const uint8_t*>(end) - (m_data + m_at));
        std::string text(reinterpret_cast<const char*>(m_data + m_at), length);
        m_at += length + 1;
        return text;
    }
    bool GetBlock(void* out, size_t size)
    {
        if (!Need(size))
            return false;
        std::memcpy(out, m_data + m_at, size);
        m_at += size;
        return true;
    }
    // At least `count` items of `itemSize` bytes can still follow (bounds an array length).
    bool Holds(int64_t count, size_t itemSize) const
    {
        return count >= 0 && static_cast<uint64_t>(count) * itemSize <= m_size - m_at;
    }
    void Fail() { m_failed = true; }
    bool Failed() const { return m_failed; }
    size_t Position() const { return m_at; }
    size_t Remaining() const { return m_size - m_at; }

private:
    bool Need(size_t size)
    {
        if (m_failed || size > m_size - m_at) {
            m_failed = true;
            return false;
        }
        return true;
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
    bool m_failed = false;
};
