/*
 * Checks the random builtins by their properties: range, coverage, repeatability and the effect of
 * the seed lock. The tests work on the process-wide generator, which the fixture saves, seeds with
 * a fixed number and later restores, so each test starts from the same sequence and leaves no
 * trace of its draws. Range tests repeat a call many times, while sequence tests reseed and
 * compare. Each draw moves the generator on, so the order of calls matters wherever two sequences
 * are compared.
 */
#include "Function_Math_Fixture.h"
#include "support/BuiltinHarness.h"

#include "multiplayer/Rollback_SeedLock.h"
#include "Platform/Random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {
class MathRandom : public testing::Test {
protected:
    void SetUp() override
    {
        EnsureMathFunctions();
        // Must come before Random_SetSeed, or the saved state would be the one seeded here.
        Random_Save(&m_saved);
        Random_SetSeed(12345);
    }
    void TearDown() override
    {
        // Cleared here as well as in the lock test, so that a test which ends early cannot leave
        // the lock set for the next one.
        g_RandomSeedLocked = false;
        Random_Restore(&m_saved);
    }

    // The distinct results of many calls, each checked to be a whole number in [lo, hi].
    static std::set<double> WholeDraws(const char* name, const std::vector<BuiltinArg>& args, double lo, double hi)
    {
        std::set<double> seen;
        // With at most five values in a range, the chance that 400 even draws miss one is
        // negligible, and the fixed seed makes the outcome repeatable.
        for (int i = 0; i < 400; ++i) {
            const double v = CallBuiltin(name, args).Number();
            EXPECT_GE(v, lo);
            EXPECT_LE(v, hi);
            EXPECT_EQ(v, std::floor(v));
            seen.insert(v);
        }
        return seen;
    }

    RandomSavedState m_saved{};
};

TEST_F(MathRandom, IntegerDrawsCoverBothEnds)
{
    struct Case {
        const char* name;
        std::vector<BuiltinArg> args;
        double lo;
        double hi;
    };
    // A negative limit draws from it up to 0, 2.9 loses its fraction and allows 0 to 2, and the
    // bounds of irandom_range may come in either order.
    const std::vector<Case> cases = {
        {"irandom", {3.0}, 0, 3},
        {"irandom", {-3.0}, -3, 0},
        {"irandom", {2.9}, 0, 2},
        {"irandom_range", {5.0, 1.0}, 1, 5},
        {"irandom_range", {1.0, 5.0}, 1, 5},
        {"irandom_range", {-2.0, 2.0}, -2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + std::to_string(&c - cases.data()));
        const std::set<double> seen = WholeDraws(c.name, c.args, c.lo, c.hi);
        // The draws are already known to be whole and in range, so the count alone proves
        // coverage: -2 to 2 needs 2 + 2 + 1 = 5 distinct values.
        EXPECT_EQ(seen.size(), static_cast<size_t>(c.hi - c.lo + 1)) << "every value of the range comes up";
    }
    EXPECT_EQ(CallBuiltin("irandom", {0.0}).Number(), 0.0);
    EXPECT_EQ(CallBuiltin("irandom_range", {7.0, 7.0}).Number(), 7.0);
}

TEST_F(MathRandom, IntegerDrawsAtTheEndsOfTheRangeStayInside)
{
    // Adding 1 to this limit to get an inclusive span would overflow, so the loop checks that
    // results keep the right sign.
    const int64_t big = INT64_MAX;
    for (int i = 0; i < 50; ++i) {
        EXPECT_GE(CallBuiltin("irandom", {BuiltinArg::Raw(KIND_INT64, big)}).Number(), 0.0);
        EXPECT_LE(CallBuiltin("irandom", {BuiltinArg::Raw(KIND_INT64, INT64_MIN)}).Number(), 0.0);
        const double full =
            CallBuiltin("irandom_range", {BuiltinArg::Raw(KIND_INT64, INT64_MIN), BuiltinArg::Raw(KIND_INT64, big)})
                .Number();
        // INT64_MAX has no exact double and rounds up to 2^63, so the upper bound has to be
        // inclusive.
        EXPECT_TRUE(full >= -9223372036854775808.0 && full <= 9223372036854775808.0);
    }
}

TEST_F(MathRandom, RealDraws)
{
    for (int i = 0; i < 200; ++i) {
        const double r = CallBuiltin("random", {10.0}).Number();
        EXPECT_TRUE(r >= 0.0 && r < 10.0) << r;
        const double a = CallBuiltin("random_range", {3.0, -2.0}).Number();
        // Reversed bounds are put in order: -2 can come up, 3 cannot.
        EXPECT_TRUE(a >= -2.0 && a < 3.0) << a;
    }
    EXPECT_EQ(CallBuiltin("random_range", {3.0, 3.0}).Number(), 3.0);
    EXPECT_EQ(CallBuiltin("random", {0.0}).Number(), 0.0);

    // random scales one draw of the generator.
    Random_SetSeed(77);
    const double expected = 5.0 * Random_Real(1.0);
    // Random_Real above used up a draw, so the seed is set again to make the builtin see the same
    // first draw.
    Random_SetSeed(77);
    EXPECT_EQ(CallBuiltin("random", {5.0}).Number(), expected);
}

TEST_F(MathRandom, ChoosePicksOneArgumentAsItWas)
{
    // With nothing to pick from, choose answers the number 0.
    EXPECT_EQ(CallBuiltin("choose").Number(), 0.0);
    BuiltinCall one = CallBuiltin("choose", {"only"});
    EXPECT_EQ(one.Text(), "only");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i)
        seen.insert(CallBuiltin("choose", {"a", "b", "c"}).Text());
    EXPECT_EQ(seen, (std::set<std::string>{"a", "b", "c"}));
}

TEST_F(MathRandom, SeedsRepeatTheirSequence)
{
    // Takes five draws from wherever the generator stands, so the caller seeds it first. The wide
    // range makes an accidental match between two seeds very unlikely.
    auto draws = [] {
        std::vector<double> v;
        for (int i = 0; i < 5; ++i)
            v.push_back(CallBuiltin("irandom", {1000000.0}).Number());
        return v;
    };
    EXPECT_EQ(CallBuiltin("random_set_seed", {424242.0}).Number(), 0.0);
    EXPECT_EQ(CallBuiltin("random_get_seed").Number(), 424242.0);
    const std::vector<double> first = draws();
    CallBuiltin("random_set_seed", {424242.0});
    EXPECT_EQ(draws(), first);
    CallBuiltin("random_set_seed", {424243.0});
    EXPECT_NE(draws(), first);

    // The seed is an unsigned 32-bit value.
    CallBuiltin("random_set_seed", {4294967295.0});
    // 4294967295 is 2^32 - 1; read back as a signed 32-bit number it would be -1.
    EXPECT_EQ(CallBuiltin("random_get_seed").Number(), 4294967295.0);
}

TEST_F(MathRandom, RandomizeReturnsTheSeedItSet)
{
    for (const char* name : {"randomize", "randomise"}) {
        SCOPED_TRACE(name);
        BuiltinCall call = CallBuiltin(name);
        ASSERT_EQ(call.Kind(), uint32_t(KIND_NUMBER));
        EXPECT_TRUE(call.Number() >= 0.0 && call.Number() <= 4294967295.0);
        // The returned seed can be passed to random_set_seed later to repeat the run, which holds
        // only if it equals the stored one.
        EXPECT_EQ(CallBuiltin("random_get_seed").Number(), call.Number());
    }
}

TEST_F(MathRandom, SeedingIsRefusedWhileLocked)
{
    g_RandomSeedLocked = true;
    BuiltinCall set = CallBuiltin("random_set_seed", {99.0});
    EXPECT_EQ(set.errors, std::vector<std::string>{"The random number seed is set to be read-only"});
    BuiltinCall randomize = CallBuiltin("randomize");
    EXPECT_EQ(randomize.errors, std::vector<std::string>{"The random number seed is set to be read-only"});
    g_RandomSeedLocked = false;
    // The refusal depends on the flag alone, so the same call raises nothing once it is cleared.
    EXPECT_TRUE(CallBuiltin("random_set_seed", {99.0}).errors.empty());
}
} // namespace
