// A fused test decides its branch with one comparison (VM_Decide); it must give the outcome of the
// three-place rule (VM_DecideMasked) for every comparison, its opposite, and every difference that
// is not NaN, at each epsilon a game can set.
#include "Files/Code/VM_FusedSites.h"
#include "Files/Code/VM_Ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

std::vector<double> DifferencesAround(double eps)
{
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> ds = {0.0,
                              -0.0,
                              1.0,
                              -1.0,
                              1e300,
                              -1e300,
                              inf,
                              -inf,
                              std::numeric_limits<double>::denorm_min(),
                              -std::numeric_limits<double>::denorm_min()};
    for (const double edge : {eps, -eps}) {
        ds.push_back(edge);
        ds.push_back(std::nextafter(edge, inf));
        ds.push_back(std::nextafter(edge, -inf));
        ds.push_back(edge * 2);
        ds.push_back(edge / 2);
    }
    return ds;
}

TEST(VMDecision, OneComparisonDecidesAsTheThreePlacesForEveryTest)
{
    std::vector<uint8_t> masks;
    for (uint32_t kind = 0; kind < 8; ++kind) {
        masks.push_back(VM_ComparisonMask(kind));
        masks.push_back(VM_OppositeMask(VM_ComparisonMask(kind)));
    }
    for (const double eps : {0.00001, 0.00000000001, 0.25, 0.999}) {
        for (const uint8_t mask : masks) {
            const VMDecision decision = VM_DecisionOf(mask);
            for (const double d : DifferencesAround(eps))
                EXPECT_EQ(VM_Decide(decision, d, eps), VM_DecideMasked(mask, d, eps))
                    << "mask " << int(mask) << " difference " << d << " epsilon " << eps;
        }
    }
}

TEST(VMDecision, ABranchOnLessThanTakesOnlyDifferencesBelowTheBand)
{
    const VMDecision less = VM_DecisionOf(VM_ComparisonMask(1));
    EXPECT_TRUE(VM_Decide(less, -0.5, 0.1));
    EXPECT_FALSE(VM_Decide(less, -0.05, 0.1)); // within the band: equal
    EXPECT_FALSE(VM_Decide(less, 0.5, 0.1));
    const VMDecision notLess = VM_DecisionOf(VM_OppositeMask(VM_ComparisonMask(1)));
    EXPECT_FALSE(VM_Decide(notLess, -0.5, 0.1));
    EXPECT_TRUE(VM_Decide(notLess, -0.05, 0.1));
    EXPECT_TRUE(VM_Decide(notLess, 0.5, 0.1));
}

} // namespace
