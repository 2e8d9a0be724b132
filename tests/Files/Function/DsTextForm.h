#pragma once
// Shared pieces of the ds text-form tests: the little-endian hexadecimal the text form is made of,
// and the checks of what a reader made of a text.

#include "DsFamilyFixture.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Support/Support_Data_Structures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Little-endian hexadecimal of an i32.
inline std::string I32(uint32_t v)
{
    char out[9];
    std::snprintf(out, sizeof out, "%02X%02X%02X%02X", v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, v >> 24);
    return out;
}
inline const std::string kOne = "000000000000F03F"; // the double 1.0
inline const std::string kTwo = "0000000000000040"; // the double 2.0
// An array value holding 1 and 2, in one row and in two rows of one.
inline const std::string kArrayOneRow = I32(2) + I32(1) + I32(2) + I32(0) + kOne + I32(0) + kTwo;
inline const std::string kArrayTwoRows = I32(2) + I32(2) + I32(1) + I32(0) + kOne + I32(1) + I32(0) + kTwo;

// Runs a reader on the text, with the extra arguments after it.
inline BuiltinCall ReadDsText(const char* reader, double id, const std::string& text,
                              const std::vector<BuiltinArg>& extra = {})
{
    std::vector<BuiltinArg> args{id, text.c_str()};
    args.insert(args.end(), extra.begin(), extra.end());
    return CallBuiltinWithCount(reader, int32_t(args.size()), args);
}

// A bad text: refused as truncated or malformed (error), or passed over without one.
struct DsBadText {
    const char* what;
    std::string text;
    bool error;
};

inline void ExpectBadTextAnswer(const BuiltinCall& read, const DsBadText& c, const char* malformed)
{
    if (c.error) {
        ASSERT_EQ(read.errors.size(), 1u);
        EXPECT_EQ(read.errors[0], malformed);
    } else
        EXPECT_TRUE(read.errors.empty());
}

// A text of an older version or of the legacy form (with the extra arguments), holding one value: an
// array of arrayLength entries, or (arrayLength < 0) the number.
struct DsOlderText {
    const char* what;
    std::string text;
    std::vector<BuiltinArg> extra;
    double arrayLength;
    double number;
};

inline void ExpectOlderTextValue(const BuiltinCall& value, const DsOlderText& c)
{
    if (c.arrayLength < 0) {
        EXPECT_EQ(value.Number(), c.number);
        return;
    }
    ASSERT_EQ(value.Kind(), KIND_ARRAY);
    EXPECT_EQ(value.result.pArray->GetLength(), c.arrayLength);
}
