#pragma once
// The fixed arguments of a Math-family row. A call may pass fewer values than the row reads: the
// missing ones read as undefined, so their getter reports a kind error instead of reading past the
// caller's list.

#include "Files/Code/Code_Value.h"

#include <cstdint>

template <int N> struct MathArgs {
    // Shallow copies: the caller keeps every reference, nothing here is released.
    RValue values[N];

    MathArgs(int32_t argc, const RValue* args)
    {
        for (int i = 0; i < N; ++i)
            values[i] = i < argc ? args[i] : RValue{{0}, 0, KIND_UNDEFINED};
    }
    operator const RValue*() const { return values; }
};
