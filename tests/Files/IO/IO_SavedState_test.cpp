// The virtual-key table in a saved game: written and read back, and damaged blocks refused
// without touching the table.
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Buffer/Buffer_Saved.h"
#include "Files/IO/IO_SavedState.h"
#include "Files/IO/IO_VirtualKey.h"

#include <gtest/gtest.h>

namespace {
class SavedInput : public testing::Test {
protected:
    void SetUp() override
    {
        VirtualKey_Init();
        // 64 bytes are far too few for the whole table, so writing it also relies on the buffer
        // growing.
        m_buffer = CreateBuffer(64, BUFFER_GROW, 1);
        m_stream = GetIBuffer(m_buffer);
    }
    void TearDown() override
    {
        DeleteIBuffer(m_buffer);
        VirtualKey_Free();
    }
    // Writing leaves the position at the end of the data, so it has to go back to 0 before the
    // block can be read.
    void Rewind() { m_stream->m_Position = 0; }
    int32_t m_buffer = -1;
    IBuffer* m_stream = nullptr;
};
} // namespace

TEST_F(SavedInput, TheTableComesBack)
{
    // The edges agree with the size: 10 + 30 gives right 40, and 20 + 40 gives bottom 60.
    VirtualKey* key = VirtualKey_Get(3);
    *key = VirtualKey{3, 3, 10, 20, 40, 60, 30, 40, 0, 7, 'K', 2};
    ASSERT_TRUE(IO_WriteState(m_stream));
    // Tag and count take 8 bytes. A record takes 44: two 16-bit fields and ten of 32 bits.
    EXPECT_EQ(m_stream->m_UsedSize, 8 + VIRTUAL_KEY_COUNT * 44);
    VirtualKey_ClearAll();
    // Key 5 was unused when the table was written. The commit must switch it off again, which
    // shows that the whole table is replaced, not merged.
    VirtualKey_Get(5)->flags = VIRTUAL_KEY_IN_USE;
    Rewind();
    SavedError error;
    SavedBlockPtr block = IO_ReadState(m_stream, &error);
    ASSERT_NE(block, nullptr) << error.text;
    EXPECT_EQ(VirtualKey_Get(3)->flags, 0) << "nothing changes before the commit";
    block->Commit();
    const VirtualKey& back = *VirtualKey_Get(3);
    EXPECT_EQ(back.flags, 3);
    EXPECT_EQ(back.right, 40);
    EXPECT_EQ(back.bottom, 60);
    EXPECT_EQ(back.reserved1, 7);
    EXPECT_EQ(back.keyCode, 'K');
    EXPECT_EQ(back.mouseButton, 2);
    EXPECT_EQ(VirtualKey_Get(5)->flags, 0);
}

TEST_F(SavedInput, DamagedBlocksAreRefused)
{
    struct Case {
        const char* what;
        int32_t tag;
        int32_t count;
        int32_t records; // records actually written
        const char* reason;
    };
    const Case cases[] = {
        {"wrong tag", 851, 0, 0, "tag 851"},
        {"more records than the table holds", 852, 129, 129, "input records"},
        {"negative count", 852, -1, 0, "input records"},
        {"data ends early", 852, 2, 1, "past the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs an empty buffer. m_buffer has to follow the replacement, because
        // TearDown deletes whatever it names.
        DeleteIBuffer(m_buffer);
        m_buffer = CreateBuffer(64, BUFFER_GROW, 1);
        m_stream = GetIBuffer(m_buffer);
        m_stream->WriteNumber(BUFFER_S32, c.tag);
        m_stream->WriteNumber(BUFFER_S32, c.count);
        // With a count of 2 and one record written, the data ends at byte 52, while the second
        // record would reach to byte 96.
        for (int32_t r = 0; r < c.records; ++r) {
            m_stream->WriteNumber(BUFFER_S16, 1);
            m_stream->WriteNumber(BUFFER_S16, r);
            for (int f = 0; f < 10; ++f)
                m_stream->WriteNumber(BUFFER_S32, f);
        }
        Rewind();
        SavedError error;
        EXPECT_EQ(IO_ReadState(m_stream, &error), nullptr);
        EXPECT_NE(error.text.find(c.reason), std::string::npos) << error.text;
    }
}
