#pragma once
// Shared pieces of the ds text-form tests: the little-endian hexadecimal the text form is made of,
// and a fixture with only the ds family registered.

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Support/Support_Data_Structures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

// Little-endian hexadecimal of an i32.
inline std::string I32(uint32_t v)
{
    char out[9];
    std::snprintf(out, sizeof out, "%02X%02X%02X%02X", v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, v >> 24);
    return out;
}
inline const std::string kOne = "000000000000F03F"; // the double 1.0
inline const std::string kTwo = "0000000000000040"; // the double 2.0

class DsFamilyTest : public testing::Test {
protected:
    void SetUp() override
    {
        Function_Free();
        InitDSFunctions();
    }
    void TearDown() override
    {
        DS_FreeAll();
        Function_Free();
    }
};
