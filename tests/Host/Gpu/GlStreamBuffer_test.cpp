// Stream buffers: writes land in mapped storage, appends stay in the copy being drawn from, and a
// discard after a draw moves to a copy no draw still reads, so the number of copies stays small.

#include "Host/Gpu/GlContext.h"
#include "Host/Gpu/GlStreamBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Holds the GL context the buffers need; as a fixture member it outlives the buffers, which are
// locals of the tests.
class GlStream : public testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        m_context = host::CreateHeadlessGlContext(error);
        ASSERT_NE(m_context, nullptr) << error;
    }
    std::vector<uint8_t> Contents(const host::GlStreamBuffer& buffer, uint32_t size)
    {
        // Waits until the GPU has finished, so the mapped writes are in place to read. It finishes
        // earlier draws too, which can free their copies for reuse.
        glFinish();
        std::vector<uint8_t> bytes(size);
        glGetNamedBufferSubData(buffer.Name(), 0, size, bytes.data());
        return bytes;
    }
    std::unique_ptr<host::GlContext> m_context;
};

TEST_F(GlStream, WritesAndAppendsStayInTheCopyBeingDrawnFrom)
{
    host::GlStreamBuffer buffer(64);
    ASSERT_TRUE(buffer.Valid());
    const GLuint first = buffer.Name();
    std::memset(buffer.Write(0, true), 0xAB, 32);
    // Stands for a draw from the current copy: only after this may a discard have to move
    // elsewhere.
    buffer.MarkDrawn();
    std::memset(buffer.Write(32, false), 0xCD, 32);
    EXPECT_EQ(buffer.Name(), first) << "an append never renames";
    const std::vector<uint8_t> bytes = Contents(buffer, 64);
    EXPECT_EQ(bytes[0], 0xAB);
    EXPECT_EQ(bytes[31], 0xAB);
    EXPECT_EQ(bytes[32], 0xCD);
    EXPECT_EQ(bytes[63], 0xCD);
    std::memset(buffer.Write(0, true), 0x11, 64);
    EXPECT_EQ(Contents(buffer, 64)[0], 0x11);
    // If the draw was already done, the discard may reuse the first copy and the count stays 1; a
    // new name means exactly 2.
    EXPECT_EQ(buffer.Copies(), 1u + (buffer.Name() != first)) << "at most one more copy for one draw";
}

TEST_F(GlStream, ADiscardWithoutADrawKeepsItsCopy)
{
    host::GlStreamBuffer buffer(16);
    const GLuint name = buffer.Name();
    for (int i = 0; i < 20; i++)
        std::memset(buffer.Write(0, true), i, 16);
    EXPECT_EQ(buffer.Name(), name);
    EXPECT_EQ(buffer.Copies(), 1u);
    // The last of the 20 rounds wrote 19 over the whole copy.
    EXPECT_EQ(Contents(buffer, 16)[5], 19);
}

TEST_F(GlStream, FinishedCopiesAreReusedAndBusyOnesAreBounded)
{
    host::GlStreamBuffer finished(256);
    for (int frame = 0; frame < 50; frame++) {
        std::memset(finished.Write(0, true), frame, 256);
        finished.MarkDrawn();
        // Ends each round's work before the next discard, so there is always a finished copy to
        // take.
        glFinish();
    }
    EXPECT_LE(finished.Copies(), 2u) << "a copy whose draws are done is written again";

    host::GlStreamBuffer busy(256);
    for (int frame = 0; frame < 50; frame++) {
        std::memset(busy.Write(0, true), frame, 256);
        // Without a wait, copies may still be in use at the next discard; the count must stay
        // within 8 over all 50 rounds, and the last write, 49, must be the one read.
        busy.MarkDrawn();
    }
    EXPECT_LE(busy.Copies(), 8u);
    EXPECT_EQ(Contents(busy, 256)[100], 49);
}

} // namespace
