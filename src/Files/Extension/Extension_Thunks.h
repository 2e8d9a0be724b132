#pragma once
// The call sites of native functions, one per signature, chosen from a table built at compile time:
// up to 4 arguments of any mix of numbers (double) and texts (UTF-8 pointers), or 5 to 16 numbers;
// the result a double or a text pointer. The compiler passes the arguments by the platform's own
// calling convention.

#include <cstdint>

struct NativeResult {
    double number = 0.0;
    const char* text = nullptr;
};

// 0 to 4 arguments; argument i is numbers[i] or texts[i] by its kind. False for a count outside.
bool DLL_CallThunk4(void* entry, int32_t argumentCount, const int32_t* argumentKinds, bool returnsString,
                    const double* numbers, const char* const* texts, NativeResult* result);
// 5 to 16 numbers. False for a count outside.
bool DLL_CallThunk16(void* entry, int32_t argumentCount, bool returnsString, const double* numbers,
                     NativeResult* result);
