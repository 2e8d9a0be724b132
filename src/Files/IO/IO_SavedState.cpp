/*
 * Stores the virtual-key table in a saved game and brings it back. Writing goes straight from the
 * table to the stream, while reading gathers the records in a vector of its own and returns them
 * as a block, so the live table stays untouched until that block is committed. Writer and reader
 * must agree on field order and widths, since the stream holds no field names.
 */
#include "Files/IO/IO_SavedState.h"

#include "Files/Buffer/IBuffer.h"
#include "Files/Buffer/Buffer_Saved.h"
#include "Files/IO/IO_VirtualKey.h"

#include <vector>

namespace {
constexpr int32_t kInputTag = 852;
// Stream size of one record: two s16 and ten s32 values, 2 * 2 + 10 * 4 = 44.
constexpr int32_t kRecordBytes = 44;

bool Write(IBuffer* stream, int32_t type, int32_t value)
{
    return stream->WriteNumber(type, value) == 0;
}

// The value is read as signed and cast back to 16 unsigned bits, so a stored -1 comes out as
// 65535.
bool ReadInt16(IBuffer* stream, uint16_t* out, SavedError* error)
{
    RValue field{};
    field.kind = KIND_UNDEFINED;
    if (Saved_BytesLeft(stream) < 2 || stream->Read(BUFFER_S16, &field) != 0)
        return error->Fail("the saved data ends early");
    *out = static_cast<uint16_t>(field.v32);
    return true;
}

// Lets the ten 32-bit members from left to mouseButton be walked as an array. Their declaration
// order is therefore the saved order, and reordering the struct changes the format.
int32_t* Fields(VirtualKey& key)
{
    return &key.left;
}

constexpr int32_t kIntFields = 10;
static_assert(sizeof(VirtualKey) == 2 * sizeof(uint16_t) + kIntFields * sizeof(int32_t));

class InputBlock final : public SavedBlock {
public:
    explicit InputBlock(std::vector<VirtualKey> keys) : m_keys(std::move(keys)) {}
    void Commit() override
    {
        // Clearing first frees the records that the block doesn't mention. Each one read then goes
        // to the slot named by its own index, not by its place in the stream: an index of 128 or
        // more is skipped, and of two equal ones the later wins.
        VirtualKey_ClearAll();
        for (const VirtualKey& read : m_keys)
            if (VirtualKey* key = VirtualKey_Get(read.index))
                *key = read;
    }

private:
    std::vector<VirtualKey> m_keys;
};
} // namespace

bool IO_WriteState(IBuffer* stream)
{
    const int32_t count = VirtualKey_Count();
    if (!Write(stream, BUFFER_S32, kInputTag) || !Write(stream, BUFFER_S32, count))
        return false;
    // Free records are written too. Fetching them through VirtualKey_Get also raises the
    // handed-out mark to the full count.
    for (int32_t i = 0; i < count; ++i) {
        VirtualKey& key = *VirtualKey_Get(i);
        if (!Write(stream, BUFFER_S16, key.flags) || !Write(stream, BUFFER_S16, key.index))
            return false;
        const int32_t* fields = Fields(key);
        for (int32_t f = 0; f < kIntFields; ++f)
            if (!Write(stream, BUFFER_S32, fields[f]))
                return false;
    }
    return true;
}

SavedBlockPtr IO_ReadState(IBuffer* stream, SavedError* error)
{
    int32_t tag = 0;
    if (!Saved_ReadInt32(stream, &tag, error))
        return nullptr;
    if (tag != kInputTag) {
        error->Fail("the input state block has the tag %d instead of %d", tag, kInputTag);
        return nullptr;
    }
    int32_t count = 0;
    // The count is checked before it sizes the vector, so a damaged one can't ask for a huge
    // allocation.
    if (!Saved_ReadCount(stream, kRecordBytes, VIRTUAL_KEY_COUNT, "input records", &count, error))
        return nullptr;
    std::vector<VirtualKey> keys(static_cast<size_t>(count));
    for (VirtualKey& key : keys) {
        if (!ReadInt16(stream, &key.flags, error) || !ReadInt16(stream, &key.index, error))
            return nullptr;
        int32_t* fields = Fields(key);
        for (int32_t f = 0; f < kIntFields; ++f)
            if (!Saved_ReadInt32(stream, &fields[f], error))
                return nullptr;
    }
    return std::make_unique<InputBlock>(std::move(keys));
}

void IO_InstallSaveHooks()
{
    g_SaveGameHooks.writeInput = IO_WriteState;
    g_SaveGameHooks.readInput = IO_ReadState;
}
