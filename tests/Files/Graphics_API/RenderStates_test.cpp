/*
 * Drives RenderStateManager through its numbered render and sampler states. A set changes the
 * current value, FlushStates makes it the applied one, and a state is dirty while the two differ.
 * PushStates and PopStates save and restore whole blocks of current values, which can make states
 * dirty again. Most tests build their own manager; the last uses the shared one, because the GR_
 * queries read from it.
 */
#include "Files/Graphics_API/Graphics_Support_States.h"
#include "Files/Graphics_API/WinMetro/StateManagerM.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>

namespace {

// Pops back to an empty stack, whatever a test left.
void EmptyStack(RenderStateManager& m)
{
    // Hides whatever the pops print. Google Test allows one stdout capture at a time, so this must
    // not be called while a test is capturing.
    testing::internal::CaptureStdout();
    while (m.StackDepth() > 0)
        m.PopStates();
    testing::internal::GetCapturedStdout();
}

TEST(RenderStateManager, DefaultsAfterInit)
{
    RenderStateManager m;
    m.FlushStates();
    // Values are raw 32-bit words; a float state is stored as its bit pattern, so 1.0f is compared
    // as 0x3F800000.
    const struct {
        uint32_t key, value;
    } defaults[] = {{1, 0},   {2, 3},  {4, 1},
                    {6, 5},   {7, 6},  {9, 4},
                    {11, 5},  {12, 1}, {18, std::bit_cast<uint32_t>(1.0f)},
                    {24, 15}, {29, 8}, {31, 0xFFFFFFFFu},
                    {34, 5},  {35, 6}};
    for (const auto& d : defaults) {
        SCOPED_TRACE(d.key);
        EXPECT_EQ(m.GetRenderState(d.key), d.value);
    }
    EXPECT_EQ(m.GetSamplerState(3, 6), std::bit_cast<uint32_t>(16.0f));
    EXPECT_EQ(m.GetSamplerState(7, 8), 16u);
    EXPECT_EQ(m.GetSamplerState(0, 9), 2u);
    EXPECT_EQ(m.GetAppliedSamplerState(5, 0), 1u);
}

TEST(RenderStateManager, DirtyOnlyWhileDifferentFromApplied)
{
    RenderStateManager m;
    EXPECT_TRUE(m.AnyDirty()) << "everything is dirty after Init";
    m.FlushStates();
    EXPECT_FALSE(m.AnyDirty());
    m.SetRenderState(12, 0);
    EXPECT_TRUE(m.AnyDirty());
    m.SetRenderState(12, 1);
    EXPECT_FALSE(m.AnyDirty()) << "back to the applied value clears the bit";
    m.SetSamplerState(7, 9, 0);
    EXPECT_TRUE(m.AnyDirty()) << "the last sampler bit lies in the third word";
    // Setting a state leaves the applied value at its default of 2 until the next flush.
    EXPECT_EQ(m.GetAppliedSamplerState(7, 9), 2u);
    m.FlushStates();
    EXPECT_FALSE(m.AnyDirty());
    EXPECT_EQ(m.GetAppliedSamplerState(7, 9), 0u);
}

TEST(RenderStateManager, OutOfRangeReadsAreZeroAndWritesIgnored)
{
    RenderStateManager m;
    // Without this flush the initial dirty bits would hide whether the writes below were ignored.
    // Valid keys end at 35, samplers at 7 and sampler states at 9.
    m.FlushStates();
    EXPECT_EQ(m.GetRenderState(36), 0u);
    EXPECT_EQ(m.GetSamplerState(8, 0), 0u);
    EXPECT_EQ(m.GetSamplerState(0, 10), 0u);
    m.SetSamplerState(8, 0, 5);
    m.SetSamplerState(0, 10, 5);
    m.SetRenderState(36, 5);
    EXPECT_FALSE(m.AnyDirty());
}

TEST(RenderStateManager, BlendModes)
{
    const struct {
        int32_t mode;
        uint32_t source, destination;
    } cases[] = {{0, 5, 6}, {1, 5, 2}, {2, 5, 4}, {3, 1, 4}, {7, 5, 6}};
    // One manager serves all the cases, so mode 7 has to replace the 1 and 4 left by mode 3 to
    // give 5 and 6.
    RenderStateManager m;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        m.SetBlendMode(c.mode);
        EXPECT_EQ(m.GetRenderState(6), c.source);
        EXPECT_EQ(m.GetRenderState(7), c.destination);
        EXPECT_EQ(m.GetRenderState(34), c.source);
        EXPECT_EQ(m.GetRenderState(35), c.destination);
    }
}

TEST(RenderStateManager, SamplerHelpers)
{
    RenderStateManager m;
    m.SetAllSamplersFilter(false);
    m.SetAllSamplersRepeat(true);
    for (uint32_t s = 0; s < 8; s++) {
        EXPECT_EQ(m.GetSamplerState(s, 0), 0u);
        EXPECT_EQ(m.GetSamplerState(s, 1), 0u);
        EXPECT_EQ(m.GetSamplerState(s, 2), 0u);
        EXPECT_EQ(m.GetSamplerState(s, 3), 0u);
    }
}

TEST(RenderStateManager, StackOverflowKeepsTheTopBlock)
{
    RenderStateManager m;
    EmptyStack(m);
    testing::internal::CaptureStdout();
    // Pushes 0 to 30 fill 31 blocks; pushes 31 and 32 each print the message and store nothing.
    for (uint32_t i = 0; i < 33; i++) {
        m.SetRenderState(10, i);
        m.PushStates();
    }
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "GPU state stack has run out of space\nGPU state stack has run out of space\n");
    EXPECT_EQ(m.StackDepth(), 31u);
    // A value no push saved, so the 30 read after the pop can only come from the block.
    m.SetRenderState(10, 100);
    m.PopStates();
    EXPECT_EQ(m.GetRenderState(10), 30u) << "block 30 holds the 31st push";
    EXPECT_EQ(m.PeekPrevState(10), 29u);
    EmptyStack(m);
}

TEST(RenderStateManager, PopOnEmptyStackRestoresBlockZero)
{
    RenderStateManager m;
    EmptyStack(m);
    // Leaves 1 in block zero with the stack empty again. The pop lowers the depth but keeps the
    // block's contents, which the later pop on an empty stack brings back over the 0.
    m.SetRenderState(5, 1);
    m.PushStates();
    m.PopStates();
    m.SetRenderState(5, 0);
    testing::internal::CaptureStdout();
    m.PopStates();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Attempting to drop below bottom of GPU state stack\n");
    EXPECT_EQ(m.GetRenderState(5), 1u);
    testing::internal::CaptureStdout();
    EXPECT_EQ(m.PeekPrevState(5), 0u);
    EXPECT_EQ(m.PeekPrevSamplerState(0, 0), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "RenderStateManager::PeekPrevState() - state stack is empty so nothing to read\n"
              "RenderStateManager::PeekPrevSamplerState() - state stack is empty so nothing to read\n");
}

TEST(RenderStateManager, PopSetsDirtyOnlyForChangedStates)
{
    RenderStateManager m;
    EmptyStack(m);
    m.FlushStates();
    m.PushStates();
    m.SetSamplerState(2, 4, 2);
    // Makes 2 the applied value, so that restoring 1 from the block is a real difference. Without
    // this flush the applied value would still be 1 and the pop would leave nothing dirty.
    m.FlushStates();
    m.PopStates();
    EXPECT_TRUE(m.AnyDirty());
    EXPECT_EQ(m.GetSamplerState(2, 4), 1u);
    m.FlushStates();
    m.PushStates();
    m.PopStates();
    EXPECT_FALSE(m.AnyDirty()) << "nothing differs from the block";
}

TEST(RenderStateManager, KeyTableRows)
{
    EXPECT_STREQ(g_RenderStateKeys[0].name, "blendenable");
    // A row's position is not its state number: row 6 maps to state 17. Sampler rows follow the
    // render rows, and their numbering starts again from 0.
    EXPECT_EQ(g_RenderStateKeys[6].index, 17u);
    EXPECT_EQ(g_RenderStateKeys[6].kind, 1u);
    EXPECT_STREQ(g_RenderStateKeys[RS_RENDER_KEY_COUNT].name, "magfilter");
    EXPECT_STREQ(g_RenderStateKeys[RS_RENDER_KEY_COUNT + RS_SAMPLER_KEY_COUNT - 1].name, "mipenable");
    EXPECT_EQ(g_RenderStateKeys[RS_RENDER_KEY_COUNT + 5].index, 5u);
}

} // namespace

TEST(RenderStateManager, SamplerZeroQueriesFollowTheSharedManager)
{
    // The manager is global and outlives this test, so sampler zero's two values are saved here
    // and put back at the end.
    const uint32_t filter = g_RenderStateManager.GetSamplerState(0, 0);
    const uint32_t address = g_RenderStateManager.GetSamplerState(0, 2);
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        g_RenderStateManager.SetAllSamplersFilter(on);
        g_RenderStateManager.SetAllSamplersRepeat(on);
        // No flush comes between the set and the query, so the answer follows the current values,
        // not the applied ones.
        EXPECT_EQ(GR_IsInterpolating(), on);
        EXPECT_EQ(GR_IsRepeating(), on);
    }
    g_RenderStateManager.SetSamplerState(0, 0, filter);
    g_RenderStateManager.SetSamplerState(0, 2, address);
}
