/*
 * Checks that integers are written as decimal text with the right length, including LLONG_MIN,
 * whose magnitude does not fit in a long long.
 */
#include "Platform/DecimalText.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

TEST(DecimalText, WritesSignAndDigitsTerminated)
{
    const struct {
        long long value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {7, "7"},
        {-1, "-1"},
        {1000, "1000"},
        {-2147483648LL, "-2147483648"},
        {LLONG_MAX, "9223372036854775807"},
        {LLONG_MIN, "-9223372036854775808"},
    };
    for (const auto& c : cases) {
        char out[kDecimalTextBytes];
        const size_t length = DecimalText(c.value, out);
        // Building the string relies on the terminator, which the returned length leaves out.
        EXPECT_EQ(std::string(out), c.text) << c.value;
        EXPECT_EQ(length, std::string(c.text).size()) << c.value;
    }
}
