#pragma once
// The hexadecimal text form of the ds structures: a little-endian stream that starts with a
// version, and the values in it. Reading is bounds-checked: a text that ends early, or whose
// counts and lengths claim more than it holds, is refused as malformed.

#include <cstdint>

class CStream;
struct RValue;

// How a reader fared: read, a version it does not take (nothing changed), or malformed text
// (nothing changed).
enum class DsReadResult { Read, BadVersion, Malformed };

// Appends one value: its kind, then its payload.
void WriteValue(CStream* stream, const RValue* value);
void WriteValues(CStream* stream, const RValue* values, int32_t count);
// The text of a list or a stack: the version, the count, then the values.
char* DsValuesToText(int32_t version, const RValue* values, int32_t count);
// The stream's bytes as a new upper-case hexadecimal text that the caller frees.
char* DsStreamToText(CStream* stream);

// Reads the decoded bytes of a hexadecimal text.
class DsTextReader {
public:
    explicit DsTextReader(const char* text);
    ~DsTextReader();
    DsTextReader(const DsTextReader&) = delete;
    DsTextReader& operator=(const DsTextReader&) = delete;

    // False (and the reader failed) when fewer bytes remain.
    bool ReadInt32(int32_t* value);
    // A count of things each at least minBytes long: false when negative or more than the rest
    // of the data could hold.
    bool ReadCount(int32_t* count, int32_t minBytes);
    // One value in the read mode of the version (0 current, 1 legacy, 2 and 3 older forms). The
    // value is released first; on failure it is left undefined.
    bool ReadValue(RValue* value, int mode);
    bool Failed() const { return m_failed; }

private:
    bool Take(void* bytes, int64_t count);
    bool ReadString(RValue* value);
    bool ReadArray(RValue* value, int32_t length, int mode, int depth);
    bool ReadValueAt(RValue* value, int mode, int depth);

    CStream* m_stream;
    int64_t m_position = 0;
    bool m_failed = false;
};

// The read mode of a version of the structure whose versions start at base + 1 (101 for stacks):
// -1 when the version is not one the reader takes.
int DsTextReadMode(int32_t version, int32_t base, bool legacy);
