#include "Files/Graphics/Graphics_Support_ColourPacking.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

TEST(ColourPacking, AlphaByteIsClampedAndTruncated)
{
    struct Case {
        float alpha;
        uint32_t byte;
    };
    const Case cases[] = {{1.5f, 255}, {1.0f, 255}, {0.5f, 127}, {0.0f, 0}, {-0.2f, 0}, {std::nanf(""), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alpha);
        EXPECT_EQ(Colour_FromAlpha(c.alpha), c.byte);
    }
}
