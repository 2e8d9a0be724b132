/*
 * Calls the numeric builtins by name and compares each answer with a fixed expectation. The broad
 * tests hand a table of rows to one checker, which makes the call and then tests its kind, value
 * and raised errors in that order; the narrower tests call directly. They share one piece of
 * state, the global epsilon, which decides when trigonometric results snap to 0 or 1 and how far
 * past 1 an arcsine argument may lie. The fixture puts it back after each test, so a test body may
 * set it freely.
 */
#include "Function_Math_Fixture.h"
#include "support/BuiltinHarness.h"

#include "Files/Code/Code_MathEpsilon.h"
#include "support/NumericLimits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {
constexpr double kPi = 3.141592653589793;

// A row that leaves error out keeps it null and so expects an empty error list, not merely an
// unchecked one.
struct NumberCase {
    const char* name;
    std::vector<BuiltinArg> args;
    double expected;
    const char* error = nullptr; // the one run-time error the call raises
};

class MathNumbers : public testing::Test {
protected:
    void SetUp() override
    {
        EnsureMathFunctions();
        // Taken before the test body runs, so TearDown restores the value found here even when an
        // ASSERT ends the test early.
        m_savedEpsilon = g_MathEpsilon;
    }
    void TearDown() override { g_MathEpsilon = m_savedEpsilon; }

    // Runs each case; NaN expects NaN, anything else the exact double (the sign of zero included).
    static void Check(const std::vector<NumberCase>& cases)
    {
        for (const NumberCase& c : cases) {
            // Many rows share a name, so the row's index, found by pointer distance from the start
            // of the vector, tells them apart in a failure message.
            SCOPED_TRACE(std::string(c.name) + " #" + std::to_string(&c - cases.data()));
            BuiltinCall call = CallBuiltin(c.name, c.args);
            ASSERT_TRUE(call.called);
            // A wrong kind leaves Check at once and skips the remaining rows, because Number() is
            // read next.
            ASSERT_EQ(call.Kind(), uint32_t(KIND_NUMBER));
            // NaN compares unequal to itself, so EXPECT_EQ could not pass for such a row.
            if (std::isnan(c.expected)) {
                EXPECT_TRUE(std::isnan(call.Number()));
            } else {
                EXPECT_EQ(call.Number(), c.expected);
                // -0.0 == 0.0 holds in floating point, so the comparison above cannot tell the
                // zeros apart; the sign bit can.
                EXPECT_EQ(std::signbit(call.Number()), std::signbit(c.expected));
            }
            // The whole list is compared, so a second error fails the row too. In the other branch
            // front() is evaluated only on failure, when the list has at least one entry.
            if (c.error != nullptr)
                EXPECT_EQ(call.errors, std::vector<std::string>{c.error});
            else
                EXPECT_TRUE(call.errors.empty()) << call.errors.front();
        }
    }

    double m_savedEpsilon = 0;
};

TEST_F(MathNumbers, ArithmeticAndRounding)
{
    // Halves round to the even neighbour: 0.5 gives 0, 1.5 and 2.5 both give 2. A median of an
    // even count takes the upper middle value, 3 for 1, 2, 3, 4. With crossed bounds clamp applies
    // the upper one last: 1 is raised to 4, then cut to 2. The log2 and logn rows expect a
    // quotient of logarithms because the match is exact and a rounded quotient may differ from the
    // whole number.
    Check({
        {"abs", {-2.5}, 2.5},
        {"sign", {-0.0}, 0.0},
        {"sign", {3.0}, 1.0},
        {"sign", {-3.0}, -1.0},
        {"sign", {kNaN}, -1.0},
        {"round", {0.5}, 0.0},
        {"round", {1.5}, 2.0},
        {"round", {2.5}, 2.0},
        {"round", {-0.5}, 0.0},
        {"round", {-1.5}, -2.0},
        {"round", {2.7}, 3.0},
        {"round", {kNaN}, 0.0},
        {"round", {kInf}, 0.0},
        {"round", {1e300}, 0.0},
        {"round", {-1e300}, 0.0},
        {"floor", {-1.5}, -2.0},
        {"ceil", {-1.5}, -1.0},
        {"frac", {-1.25}, -0.25},
        {"frac", {3.75}, 0.75},
        {"sqr", {-3.0}, 9.0},
        {"sqrt", {16.0}, 4.0},
        {"sqrt", {-0.0}, -0.0},
        {"sqrt", {kNaN}, 0.0, "Cannot apply sqrt to NaN"},
        {"sqrt", {-4.0}, 0.0, "Cannot apply sqrt to negative number."},
        {"power", {2.0, 10.0}, 1024.0},
        {"exp", {0.0}, 1.0},
        {"ln", {1.0}, 0.0},
        {"ln", {0.0}, -kInf},
        {"ln", {-1.0}, kNaN},
        {"log2", {8.0}, std::log(8.0) / std::log(2.0)},
        {"log10", {1000.0}, 3.0},
        {"logn", {2.0, 1024.0}, std::log(1024.0) / std::log(2.0)},
        {"mean", {1.0, 2.0, 6.0}, 3.0},
        {"mean", {}, 0.0},
        {"median", {1.0, 2.0, 3.0, 4.0}, 3.0},
        {"median", {4.0, 1.0, 3.0}, 3.0},
        {"median", {5.0}, 5.0},
        {"median", {}, 0.0},
        {"min", {}, 0.0},
        {"max", {}, 0.0},
        {"min", {3.0, -1.0, 2.0}, -1.0},
        {"max", {3.0, 7.0, 2.0}, 7.0},
        {"clamp", {5.0, 0.0, 3.0}, 3.0},
        {"clamp", {-5.0, 0.0, 3.0}, 0.0},
        {"clamp", {1.0, 0.0, 3.0}, 1.0},
        {"clamp", {1.0, 4.0, 2.0}, 2.0},
        {"lerp", {10.0, 20.0, 0.25}, 12.5},
        {"lerp", {10.0, 20.0, 2.0}, 30.0},
    });
}

TEST_F(MathNumbers, MinAndMaxReturnTheWinningArgumentAsItWasGiven)
{
    // Ties keep the earliest argument, with its kind.
    BuiltinCall tie = CallBuiltin("max", {2.0, "2", 1.0});
    // The string "2" ties with 2.0, so a number kind shows that the first argument won.
    EXPECT_EQ(tie.Kind(), uint32_t(KIND_NUMBER));
    EXPECT_EQ(tie.Number(), 2.0);

    // The winner stays a 64-bit integer, so it is read from v64 and not through Number().
    BuiltinCall wide = CallBuiltin("max", {1.0, BuiltinArg::Raw(KIND_INT64, 5)});
    ASSERT_EQ(wide.Kind(), uint32_t(KIND_INT64));
    EXPECT_EQ(wide.result.v64, 5);

    // 7 is less than 9 once the text is read as a number, yet the answer is the original string.
    BuiltinCall text = CallBuiltin("min", {"7", 9.0});
    EXPECT_EQ(text.Text(), "7");

    BuiltinCall bad = CallBuiltin("max", {1.0, BuiltinArg::Raw(KIND_UNDEFINED)});
    EXPECT_EQ(bad.errors.size(), 1u) << "every argument must read as a number";
}

TEST_F(MathNumbers, Epsilon)
{
    struct Step {
        double set;
        double expected;
    };
    // The steps run in order against one epsilon. After 0.001 is stored, setting 0.0 must read
    // back as 0.00000000001, which shows that a refused value resets the epsilon and does not keep
    // the previous one. 1.0, a negative and NaN are refused in the same way.
    const Step steps[] = {{0.001, 0.001},        {0.0, 0.00000000001},  {1.0, 0.00000000001},
                          {-0.1, 0.00000000001}, {kNaN, 0.00000000001}, {0.5, 0.5}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.set);
        BuiltinCall set = CallBuiltin("math_set_epsilon", {s.set});
        EXPECT_EQ(set.Kind(), uint32_t(KIND_UNDEFINED));
        EXPECT_EQ(CallBuiltin("math_get_epsilon").Number(), s.expected);
    }
}

TEST_F(MathNumbers, Trigonometry)
{
    // Fixes the tolerance the rows rely on. sin(kPi) computes to about 1.2e-16 and snaps to 0.
    // arcsin(1.000001) is over by 0.000001, inside 0.00001, and counts as 1, while 1.1 raises an
    // error. The degree forms raise the same text as the radian ones. degtorad(0.000001) is about
    // 1.7e-8 and must stay as it is, since the conversions do not snap.
    g_MathEpsilon = 0.00001;
    Check({
        {"sin", {kPi}, 0.0},
        {"sin", {kPi / 2}, 1.0},
        {"cos", {0.1}, static_cast<double>(std::cos(0.1f))},
        {"cos", {kPi / 2}, 0.0},
        {"tan", {0.5}, std::tan(0.5)},
        {"arcsin", {1.000001}, kPi / 2},
        {"arcsin", {0.5}, std::asin(static_cast<double>(0.5f))},
        {"arcsin", {1.1}, 0.0, "Error in function arcsin()."},
        {"arcsin", {kNaN}, 0.0, "Error in function arcsin()."},
        {"arccos", {-1.000001}, kPi},
        {"arccos", {1.0}, 0.0},
        {"arccos", {-1.1}, 0.0, "Error in function arccos()."},
        {"arctan", {1.0}, kPi / 4},
        {"arctan2", {1.0, -1.0}, 3 * kPi / 4},
        {"arctan2", {0.0, 1.0}, 0.0},
        {"dsin", {30.0}, std::sin(30.0 * kPi / 180.0)},
        {"dsin", {180.0}, 0.0},
        {"dcos", {90.0}, 0.0},
        {"dcos", {60.0}, std::cos(60.0 * kPi / 180.0)},
        {"dtan", {45.0}, std::tan(45.0 * kPi / 180.0)},
        {"darcsin", {0.5}, std::asin(0.5) * 180.0 / kPi},
        {"darcsin", {2.0}, 0.0, "Error in function arcsin()."},
        {"darccos", {0.0}, 90.0},
        {"darccos", {-2.0}, 0.0, "Error in function arccos()."},
        {"darctan", {1.0}, 45.0},
        {"darctan2", {-1.0, 0.0}, -90.0},
        {"degtorad", {180.0}, kPi},
        {"radtodeg", {kPi}, 180.0},
        {"degtorad", {0.000001}, 0.000001 * kPi / 180.0},
    });
}

TEST_F(MathNumbers, SnappingFollowsTheEpsilon)
{
    // sin(1e-4) is far above the default tolerance, but below a wider one.
    g_MathEpsilon = 0.00001;
    EXPECT_EQ(CallBuiltin("sin", {1e-4}).Number(), std::sin(1e-4));
    g_MathEpsilon = 0.001;
    EXPECT_EQ(CallBuiltin("sin", {1e-4}).Number(), 0.0);
    // 1.0005 passes 1 by 0.0005, which is inside 0.001 but would be outside 0.00001.
    EXPECT_EQ(CallBuiltin("arcsin", {1.0005}).Number(), kPi / 2) << "the domain band widens with it";
}

TEST_F(MathNumbers, VectorsAndDirections)
{
    // The y axis points down, so direction 90 has a negative y. lengthdir_x drops a tiny excess
    // over a whole number, 3.00003 to 3, but leaves 2.99997 alone. Normalising a zero vector
    // divides 0 by 0 and gives NaN. angle_difference wraps into -180 up to but not including 180:
    // 10 - 350 is -340, plus 360 is 20, and 180 - 0 becomes -180.
    Check({
        {"dot_product", {1.0, 2.0, 3.0, 4.0}, 11.0},
        {"dot_product_3d", {1.0, 2.0, 3.0, 4.0, 5.0, 6.0}, 32.0},
        {"dot_product_normalised", {2.0, 0.0, 0.0, 3.0}, 0.0},
        {"dot_product_normalized", {2.0, 0.0, -5.0, 0.0}, -1.0},
        {"dot_product_normalised", {0.0, 0.0, 1.0, 0.0}, kNaN},
        {"dot_product_3d_normalised", {0.0, 0.0, 2.0, 0.0, 0.0, 7.0}, 1.0},
        {"dot_product_3d_normalized", {1.0, 0.0, 0.0, 0.0, 1.0, 0.0}, 0.0},
        {"lengthdir_x", {10.0, 0.0}, 10.0},
        {"lengthdir_y", {10.0, 90.0}, -10.0},
        {"lengthdir_x", {10.0, 90.0}, -0.0},
        {"lengthdir_y", {10.0, 0.0}, -0.0},
        {"lengthdir_x", {10.0, 60.0}, static_cast<double>(10.0f * std::cos(60.0f * 3.1415927f / 180.0f))},
        {"lengthdir_x", {3.00003, 0.0}, 3.0},
        {"lengthdir_x", {-3.00003, 0.0}, -3.0},
        {"lengthdir_x", {2.99997, 0.0}, static_cast<double>(2.99997f)},
        {"point_direction", {0.0, 0.0, 0.0, 10.0}, 270.0},
        {"point_direction", {0.0, 0.0, 0.0, -10.0}, 90.0},
        {"point_direction", {0.0, 0.0, 0.0, 0.0}, 0.0},
        {"point_direction", {0.0, 0.0, 10.0, 0.0}, -0.0},
        {"point_direction", {0.0, 0.0, -10.0, 0.0}, 180.0},
        {"point_direction", {0.0, 0.0, 10.0, -10.0}, 45.0},
        {"point_direction", {0.0, 0.0, 10.0, 10.0}, 315.0},
        {"point_distance", {1.0, 1.0, 4.0, 5.0}, 5.0},
        {"point_distance_3d", {0.0, 0.0, 0.0, 2.0, 3.0, 6.0}, 7.0},
        {"angle_difference", {10.0, 350.0}, 20.0},
        {"angle_difference", {350.0, 10.0}, -20.0},
        {"angle_difference", {180.0, 0.0}, -180.0},
        {"angle_difference", {0.0, 180.0}, -180.0},
        {"angle_difference", {-720.0, 90.0}, -90.0},
    });
}

TEST_F(MathNumbers, MissingAndWrongArgumentsAreKindErrors)
{
    // A call with fewer arguments than the row reads reports them, never reads past the list.
    BuiltinCall few = CallBuiltinWithCount("point_distance", 2, {1.0, 2.0});
    // Two of the four coordinates are given, and each absent one raises its own error.
    EXPECT_EQ(few.errors.size(), 2u);
    EXPECT_EQ(few.Kind(), uint32_t(KIND_NUMBER));

    BuiltinCall none = CallBuiltinWithCount("sin", 0, {});
    ASSERT_EQ(none.errors.size(), 1u);
    // Arguments are counted from 1 in the message, and an absent one is reported as undefined.
    EXPECT_NE(none.errors[0].find("sin argument 1 incorrect type (undefined)"), std::string::npos) << none.errors[0];
    EXPECT_EQ(none.Number(), 0.0);
}
} // namespace
