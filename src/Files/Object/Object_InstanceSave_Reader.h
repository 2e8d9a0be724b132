#pragma once
// A bounds-checked reader of saved records over the saved-data reads (Code_Saved.h). Every read says whether
// it succeeded; the first failure keeps a text naming the field and the byte offset, and later
// reads fail at once, so a record reader can read on and check once.

#include <cstdint>
#include <string>

class IBuffer;

class SaveReader {
public:
    explicit SaveReader(IBuffer* buffer);

    bool S32(int32_t* out, const char* field);
    bool U32(uint32_t* out, const char* field);
    bool F32(float* out, const char* field);
    // An s32 that is true when non-zero.
    bool Bool(bool* out, const char* field);
    // A zero-terminated text; a text running to the end of the buffer is refused.
    bool String(std::string* out, const char* field);
    // An s32 count that is not negative and whose entries, each at least minBytesEach bytes, fit in
    // what is left of the buffer.
    bool Count(int32_t* out, int32_t minBytesEach, const char* field);
    // Records the first failure and answers false.
    bool Fail(const char* what, const char* field);

    bool Ok() const { return m_ok; }
    const std::string& Error() const { return m_error; }
    int32_t Remaining() const;
    IBuffer* Buffer() const { return m_pBuffer; }

private:
    // One typed read through the saved-data reads, the failure recorded for the field.
    template <typename Value, typename Read> bool ReadField(Value* out, const char* field, Read read);

    IBuffer* m_pBuffer;
    bool m_ok = true;
    std::string m_error;
};
