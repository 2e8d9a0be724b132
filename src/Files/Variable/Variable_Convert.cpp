/*
 * Turns script values into the numbers, integers and flags that built-in accessors store, and
 * writes their results. The integer and flag conversions start from Variable_Number and differ in
 * the rounding and narrowing that follow.
 */
#include "Files/Variable/Variable_Convert.h"

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Value.h"

#include <cmath>

double Variable_Number(const RValue* value)
{
    if ((value->kind & KIND_MASK) == KIND_NUMBER)
        return value->val;
    return RValue_ToReal(value);
}

int32_t Variable_Rounded(const RValue* value)
{
    return Double_TruncToInt32(std::nearbyint(Variable_Number(value)));
}

int32_t Variable_RoundedFloat(const RValue* value)
{
    // Narrowing can move a value onto a tie: 0.50000001 becomes 0.5f and rounds to 0, where
    // Variable_Rounded gives 1.
    return Double_TruncToInt32(std::nearbyint(static_cast<float>(Variable_Number(value))));
}

int32_t Variable_Truncated(const RValue* value)
{
    return Double_TruncToInt32(Variable_Number(value));
}

bool Variable_FlagAboveHalf(const RValue* value)
{
    return Variable_Rounded(value) > 0.5;
}

bool Variable_FlagNonZero(const RValue* value)
{
    return Variable_RoundedFloat(value) != 0;
}

void Variable_SetNumber(RValue* out, double number)
{
    RValue_Free(out);
    out->val = number;
    out->flags = 0;
    out->kind = KIND_NUMBER;
}

void Variable_SetString(RValue* out, const char* text)
{
    KKSetString(out, text != nullptr ? text : "");
}

void Variable_SetKind(RValue* out, uint32_t kind, int64_t payload)
{
    RValue_Free(out);
    out->v64 = payload;
    out->flags = 0;
    out->kind = kind;
}
