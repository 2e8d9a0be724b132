/*
 * Pins the generator's seeding, raw outputs and scaled values to fixed reference numbers, and
 * checks that a saved state replays. The generator has one state for the whole process, so the
 * tests set a seed before drawing, or run in a new process where the initial state itself is the
 * subject. Within a test the order of calls matters, since each expected value depends on how many
 * draws came before it.
 */
#include "Platform/Random.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

// Expected values come from a separate python3 implementation of WELL512a written from the
// published algorithm, with the engine's seeding rule.

namespace {
std::vector<uint32_t> Draw(int count)
{
    std::vector<uint32_t> out;
    for (int i = 0; i < count; ++i)
        out.push_back(Random_Next());
    return out;
}

bool StartStateIsSeedZero()
{
    RandomSavedState s;
    Random_Save(&s);
    // The draw comes last because it changes the state that the other conditions describe.
    return s.state[0] == 38 && s.state[1] == 162 && s.state[2] == 567 && s.state[3] == 1890 && s.index == 0 &&
           s.seed == 0 && Random_Next() == 3473694700u;
}
} // namespace

TEST(Random, SeedingRuleFillsTheState)
{
    // Seed zero must still fill the state with nonzero words: WELL512a started from an all-zero
    // state would produce only zeros.
    struct Case {
        uint32_t seed;
        uint32_t firstWords[4];
    } cases[] = {
        {0, {38, 162, 567, 1890}},
        {12345, {40352, 739, 2451, 8042}},
        {0xFFFFFFFFu, {35, 152, 534, 1782}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        EXPECT_EQ(Random_SetSeed(c.seed), c.seed);
        RandomSavedState s;
        Random_Save(&s);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(s.state[i], c.firstWords[i]);
        EXPECT_EQ(s.index, 0u);
        EXPECT_EQ(s.seed, c.seed);
    }
}

TEST(Random, ProcessStartsWithTheStateOfSeedZero)
{
    // A fresh process: earlier tests in this one have drawn numbers already.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style runs the test binary again for this statement; a plain fork would copy
    // the state already drawn from. The child's exit code carries the result back.
    EXPECT_EXIT(std::exit(StartStateIsSeedZero() ? 0 : 1), testing::ExitedWithCode(0), "");
}

TEST(Random, NextMatchesReferenceOutputs)
{
    struct Case {
        uint32_t seed;
        uint32_t outputs[8];
    } cases[] = {
        {0, {3473694700u, 3873705934u, 1301109006u, 3997463045u, 2359719656u, 1407885186u, 2011538702u, 2704849725u}},
        {12345,
         {2670599112u, 3933051648u, 907064960u, 1467223935u, 2237601355u, 2090021961u, 3069104401u, 3968898321u}},
        {0xFFFFFFFFu,
         {19489714u, 3579840736u, 2750223300u, 3331136406u, 234409894u, 2175217896u, 437087214u, 1304813120u}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        Random_SetSeed(c.seed);
        std::vector<uint32_t> got = Draw(8);
        EXPECT_EQ(got, std::vector<uint32_t>(c.outputs, c.outputs + 8));
    }
}

TEST(Random, StateAfterTwentyDrawsMatchesReference)
{
    const uint32_t expected[16] = {2140207717u, 1851978985u, 2646842659u, 2985327989u, 1808420911u, 258720112u,
                                   2974423778u, 1673591168u, 1034646722u, 3544392808u, 3373601307u, 3897510571u,
                                   2129556696u, 307370469u,  1914217152u, 1699587195u};
    Random_SetSeed(0);
    Draw(20);
    RandomSavedState s;
    Random_Save(&s);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(s.state[i], expected[i]) << i;
    // Each draw moves the index back one slot modulo 16, so 20 draws from 0 end at -20 + 32 = 12.
    EXPECT_EQ(s.index, 12u);
    EXPECT_EQ(s.seed, 0u);
}

TEST(Random, SaveAndRestoreReplayTheDraws)
{
    Random_SetSeed(777);
    // Moves the index off 0, so that the save is taken in mid-sequence.
    Draw(5);
    RandomSavedState saved;
    Random_Save(&saved);
    // 40 draws go round the 16 state words more than twice, so a single word restored wrongly
    // would show.
    std::vector<uint32_t> first = Draw(40);
    // Replaces the state, so that the replay can only come from the restore.
    Random_SetSeed(1);
    Random_Restore(&saved);
    EXPECT_EQ(Draw(40), first);

    Random_SetSeed(777);
    std::vector<uint32_t> a = Draw(10);
    Random_SetSeed(777);
    EXPECT_EQ(Draw(10), a);
}

TEST(Random, RestoreKeepsAForeignIndexInsideTheState)
{
    Random_SetSeed(0);
    RandomSavedState bad;
    Random_Save(&bad);
    bad.index = 0xFFFFFFF0u; // the same slot as 0 once kept in range
    Random_Restore(&bad);
    RandomSavedState s;
    Random_Save(&s);
    EXPECT_LT(s.index, 16u);
    // The low four bits of 0xFFFFFFF0 are zero, so the next draw is again the first output of seed
    // zero.
    EXPECT_EQ(Random_Next(), 3473694700u);
}

TEST(Random, IntMatchesReference)
{
    Random_SetSeed(42);
    const uint32_t expected[] = {89732, 91830, 23768, 79449, 50501};
    for (uint32_t e : expected)
        EXPECT_EQ(Random_Int(100000), e);

    // Mixed signs, and |INT32_MIN| taken as 2^31.
    struct Case {
        int32_t n;
        uint32_t expected;
    } cases[] = {{7, 6}, {-5, 0}, {INT32_MIN, 126240120u}, {INT32_MAX, 1130495802u}};
    // The same seed replays the draws used above. The third is 2273723768: its remainder is 23768
    // for 100000 and 126240120 for 2^31.
    Random_SetSeed(42);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(Random_Int(c.n), c.expected);
    }
}

TEST(Random, IntRanges)
{
    Random_SetSeed(9);
    for (int i = 0; i < 2000; ++i) {
        EXPECT_EQ(Random_Int(1), 0u);
        EXPECT_LT(Random_Int(-5), 5u);
        // Random_Int takes the magnitude of a negative range and returns 0 to 4 for -5, while
        // Random_Int64 keeps the sign and returns -9 to 0 for -10.
        int64_t v = Random_Int64(-10);
        EXPECT_LE(v, 0);
        EXPECT_GT(v, -10);
        EXPECT_LT(Random_Positive(), 0x80000000u);
    }
}

TEST(Random, ZeroRangeGivesZeroWithoutADraw)
{
    Random_SetSeed(0);
    EXPECT_EQ(Random_Int(0), 0u);
    EXPECT_EQ(Random_Int64(0), 0);
    // Still the first output of seed zero; a draw made by either call above would have moved the
    // sequence on.
    EXPECT_EQ(Random_Next(), 3473694700u);
}

TEST(Random, Int64MatchesReference)
{
    // Two draws per value: low word first, then the high word.
    struct Case {
        int64_t n;
        int64_t expected;
    } cases[] = {{10, 2}, {-10, -4}, {int64_t(1) << 40, 449878949285}, {INT64_MIN, -6869182800208639086}};
    Random_SetSeed(42);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(Random_Int64(c.n), c.expected);
    }
}

TEST(Random, RealMatchesReferenceAndStaysBelowItsBound)
{
    struct Case {
        double x;
        double expected;
    } cases[] = {{1.0, 0.11948629561811686}, {10.0, 3.676144010387361}, {-3.5, -1.852873989380896}};
    // One draw makes one value: the first after seed 42 is 513189732, and divided by 2^32 it is
    // 0.11948629561811686. Dividing by a power of two is exact in a double, so the results can be
    // compared for equality.
    Random_SetSeed(42);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(Random_Real(c.x), c.expected);
    }

    Random_SetSeed(3);
    for (int i = 0; i < 2000; ++i) {
        double v = Random_Real(1.0);
        EXPECT_GE(v, 0.0);
        EXPECT_LT(v, 1.0);
        double w = Random_Real(-2.0);
        EXPECT_LE(w, 0.0);
        EXPECT_GT(w, -2.0);
    }
}
