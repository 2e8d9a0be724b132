#pragma once
// Shared pieces of the built-in variable tests: the table made fresh for each test, run-time errors
// collected, and reads and writes of a variable by name on an instance or as a global.

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Value.h"
#include "Files/Variable/Variable_Access.h"
#include "Files/Function/Function_BuiltInVariables.h"
#include "Files/Code/Variable_Global.h"
#include "Files/Font/Font_Main.h"
#include "Files/Variable/Variable_State.h"

#include <gtest/gtest.h>

#include <climits>
#include "support/ErrorLog.h"

#include <string>
#include <vector>

class CInstance;

inline RValue Num(double d)
{
    RValue v;
    v.val = d;
    v.flags = 0;
    v.kind = KIND_NUMBER;
    return v;
}

inline RValue Str(const char* text)
{
    RValue v;
    v.v64 = 0;
    v.flags = 0;
    v.kind = KIND_UNDEFINED;
    KKSetString(&v, text);
    return v;
}

inline RValue Unset()
{
    RValue v;
    v.v64 = 0;
    v.flags = 0;
    v.kind = KIND_UNSET;
    return v;
}

inline int32_t Id(const char* name)
{
    const int32_t id = Variable_BuiltIn_Find(name);
    EXPECT_GE(id, 0) << name;
    return id;
}

// Reads a built-in by name through its row's getter (self may be null for globals); the caller
// releases the value.
inline RValue Read(const char* name, CInstance* self = nullptr, int32_t index = INT32_MIN, bool* ok = nullptr)
{
    RValue out = Unset();
    const int32_t id = Id(name);
    const bool result = id >= 0 && g_BuiltInVariables[id].getter(self, index, &out);
    if (ok != nullptr)
        *ok = result;
    return out;
}

inline double ReadNumber(const char* name, CInstance* self = nullptr, int32_t index = INT32_MIN)
{
    RValue out = Read(name, self, index);
    const double d = (out.kind & KIND_MASK) == KIND_NUMBER ? out.val : -12345.5;
    RValue_Free(&out);
    return d;
}

inline std::string ReadText(const char* name, CInstance* self = nullptr)
{
    RValue out = Read(name, self);
    std::string text =
        (out.kind & KIND_MASK) == KIND_STRING && out.pRefString != nullptr && out.pRefString->m_pText != nullptr
            ? out.pRefString->m_pText
            : "<not a string>";
    RValue_Free(&out);
    return text;
}

// Writes a global built-in through its row's setter; false when it is read-only or refused.
inline bool WriteGlobal(const char* name, RValue value, int32_t index = INT32_MIN)
{
    const int32_t id = Id(name);
    const bool ok =
        id >= 0 && g_BuiltInVariables[id].setter != nullptr && g_BuiltInVariables[id].setter(nullptr, index, &value);
    RValue_Free(&value);
    return ok;
}

// The built-in table made fresh for each test.
class BuiltInTable : public testing::Test {
protected:
    void SetUp() override
    {
        Variable_BuiltIn_Init();
        Variable_Global_InitTable();
        GameGlobals_Reset();
        g_FontTexturePageSize = FONT_TEXTURE_PAGE_SIZE_DEFAULT;
    }
    void TearDown() override
    {
        GameGlobals_Reset();
        g_FontTexturePageSize = FONT_TEXTURE_PAGE_SIZE_DEFAULT;
        Variable_BuiltIn_Shutdown();
    }
};
