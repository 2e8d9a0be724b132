#pragma once

#include "Files/Code/Code_Value.h"

// A value released when it goes out of scope, also when a called method unwinds (conversion results).
struct TempValue {
    RValue v{};
    TempValue() { v.kind = KIND_UNDEFINED; }
    TempValue(const TempValue&) = delete;
    TempValue& operator=(const TempValue&) = delete;
    ~TempValue() { RValue_Free(&v); }
};
