#pragma once
// What the arithmetic, bitwise, conversion and comparison handlers share: typed slot access, the
// exact double-to-integer rules, string parsing with its error texts, and the error services the
// handlers raise through.

#include "Files/Code/Code_MathEpsilon.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/VM_Handlers.h"

#include <cstdint>
#include <cstring>

// Value-stack slot bytes by type nibble: .d 8, .f 4, .i 4, .l 8, .b 4, .v 16, .s 8; none for the rest.
inline constexpr uint8_t g_VMSlotSize[16] = {8, 4, 4, 8, 4, 16, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Type pair of a two-type word: left (second nibble) in the high four bits, right in the low four.
constexpr uint32_t VM_Pair(uint32_t left, uint32_t right)
{
    return (left << 4) | right;
}

inline uint32_t VM_Mode(uint32_t word)
{
    return (word >> 8) & 0xF;
}

// Slots are only 4-byte aligned, so every access goes through memcpy (plain loads once compiled).
template <class T> inline T VM_Load(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

template <class T> inline void VM_Store(uint8_t* p, T v)
{
    std::memcpy(p, &v, sizeof(T));
}

// Both operands of a .v.v word hold plain numbers (kind 0): the common case of untyped variables,
// which the handlers take without building values.
inline bool VM_BothNumberValues(const uint8_t* sp)
{
    return ((VM_Load<uint32_t>(sp + 12) | VM_Load<uint32_t>(sp + 28)) & 0x00FFFFFF) == 0;
}

// The outcome of comparison kind 1 to 6 (<, <=, ==, !=, >=, >) for a difference d of two numbers,
// within the math epsilon; a NaN d makes every kind false.
inline bool VM_DecideComparison(uint32_t kind, double d)
{
    const double eps = g_MathEpsilon;
    switch (kind) {
    case 1:
        return d < -eps;
    case 2:
        return d <= eps;
    case 3:
        return d >= -eps && d <= eps;
    case 4:
        return d < -eps || d > eps;
    case 5:
        return d >= -eps;
    case 6:
        return d > eps;
    default:
        return false;
    }
}

// Comparison kind 1 to 6 as a mask over the three places a difference that is not NaN may lie:
// below the epsilon band (bit 0), within it (bit 1) or above it (bit 3). VM_DecideMasked with it
// gives VM_DecideComparison's outcome without a branch on the kind.
constexpr uint8_t VM_ComparisonMask(uint32_t kind)
{
    //                             <       <=      ==      !=      >=      >
    constexpr uint8_t masks[8] = {0, 0b0001, 0b0011, 0b0010, 0b1001, 0b1010, 0b1000, 0};
    return masks[kind & 7];
}
// The mask of the opposite comparison.
constexpr uint8_t VM_OppositeMask(uint8_t mask)
{
    return mask ^ 0b1011;
}

// The outcome of the comparison that `mask` holds for difference d, within epsilon `eps`; a caller
// that makes many comparisons reads the epsilon once.
inline bool VM_DecideMasked(uint8_t mask, double d, double eps)
{
    const unsigned place = unsigned(d >= -eps) + 2 * unsigned(d > eps);
    return ((mask >> place) & 1) != 0;
}

inline bool VM_DecideMasked(uint8_t mask, double d)
{
    return VM_DecideMasked(mask, d, g_MathEpsilon);
}

// Truncation toward zero; NaN and values that do not fit give the smallest value of the width.
inline int32_t VM_Trunc32(double d)
{
    return (d > -2147483649.0 && d < 2147483648.0) ? static_cast<int32_t>(d) : INT32_MIN;
}

inline int64_t VM_Trunc64(double d)
{
    return (d >= -9223372036854775808.0 && d < 9223372036854775808.0) ? static_cast<int64_t>(d) : INT64_MIN;
}

// The nearest float; magnitudes past the largest float round to infinity as IEEE does.
float VM_NearestFloat(double d);

// Two's-complement arithmetic that wraps instead of overflowing.
inline int32_t VM_Add32(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t VM_Sub32(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t VM_Mul32(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
inline int64_t VM_Add64(int64_t a, int64_t b)
{
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
inline int64_t VM_Sub64(int64_t a, int64_t b)
{
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
inline int64_t VM_Mul64(int64_t a, int64_t b)
{
    return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}
// Quotient and remainder for a non-zero divisor. The smallest value divided by -1 wraps to itself
// (its negation, as every other integer operation wraps) and its remainder is 0.
inline int32_t VM_Div32(int32_t a, int32_t b)
{
    return b == -1 ? static_cast<int32_t>(0u - static_cast<uint32_t>(a)) : a / b;
}
inline int32_t VM_Rem32(int32_t a, int32_t b)
{
    return b == -1 ? 0 : a % b;
}
inline int64_t VM_Div64(int64_t a, int64_t b)
{
    return b == -1 ? static_cast<int64_t>(0ull - static_cast<uint64_t>(a)) : a / b;
}
inline int64_t VM_Rem64(int64_t a, int64_t b)
{
    return b == -1 ? 0 : a % b;
}

// The text of a string record; a missing record or text reads as the empty text.
inline const char* VM_StringText(const RefString* s)
{
    return (s != nullptr && s->m_pText != nullptr) ? s->m_pText : "";
}
// The byte length of VM_StringText(s), as the record keeps it.
inline uint64_t VM_StringLength(const RefString* s)
{
    return (s != nullptr && s->m_pText != nullptr) ? s->m_length : 0;
}

// strtod / base-10 strtoll from the start of the text; false when no character was read.
bool VM_TryParseReal(const RefString* s, double* out);
bool VM_TryParseInt64(const RefString* s, int64_t* out);
// A numeric prefix gives value > 0.5, else "true" or "false" in any case; false when neither.
bool VM_TryParseBool(const char* text, bool* out);
// The same, raising "unable to convert string \"%s\" to float" / "... to int64" / "... to bool" on a
// failure and then giving 0 (false); *ok tells whether the text was read.
double VM_ParseReal(const RefString* s, bool* ok);
int64_t VM_ParseInt64(const RefString* s, bool* ok);
bool VM_ParseBool(const char* text);

// A value taken off the stack: released when it goes out of scope, also when an error unwinds.
struct VMPopped {
    RValue v;
    VMPopped() : v{} { v.kind = KIND_UNDEFINED; }
    VMPopped(const VMPopped&) = delete;
    VMPopped& operator=(const VMPopped&) = delete;
    ~VMPopped() { RValue_Free(&v); }
};

// A string reference taken off a typed slot, released on scope exit.
struct VMStringRef {
    RefString* s = nullptr;
    VMStringRef() = default;
    VMStringRef(const VMStringRef&) = delete;
    VMStringRef& operator=(const VMStringRef&) = delete;
    ~VMStringRef()
    {
        if (s != nullptr)
            s->Release();
    }
};

// Writes a number result as a whole value ending at base; the flags word of the slot is kept.
inline uint8_t* VM_PushNumberValue(uint8_t* base, double d)
{
    uint8_t* slot = base - 16;
    VM_Store<double>(slot, d);
    VM_Store<uint32_t>(slot + 12, KIND_NUMBER);
    return slot;
}

inline uint8_t* VM_PushBoolSlot(uint8_t* base, bool b)
{
    VM_Store<int32_t>(base - 4, b ? 1 : 0);
    return base - 4;
}

// The NaN that the language's operations produce (bit pattern 0x7FFFFFFFFFFFFFFF).
double VM_NaN();

// The handlers raise fatal errors through VM_FatalError and ReferenceErrors through
// VM_ThrowReferenceError (VM_Error.h); after a fatal error that returns, a handler gives up the
// instruction (its operands are released and dropped).

// An operand of the arithmetic and bitwise instructions, by its effective type nibble.
struct VMOperand {
    union {
        double d;
        float f;
        int32_t i;
        int64_t l;
        RefString* s;
    };
    uint32_t type;
};

// Fatal texts for a ".v" operand whose kind cannot take part; index 0 the right operand, 1 the left.
struct VMOperandTexts {
    const char* array[2];
    const char* ptr[2];
    const char* undefinedValue[2];
    const char* malformed[2];
};

// Both operands of a two-operand instruction on the typed path. The string operands (from ".s"
// slots or ".v" values holding a string) are owned here and released with it.
struct VMBinary {
    VMOperand left;
    VMOperand right;
    uint8_t* base; // just past both operand slots
    bool asValue;  // an operand was written as ".v": the result is a whole value
    bool rightVar; // the right operand was written as ".v"
    VMStringRef leftString;
    VMStringRef rightString;
};

// Reads the right and then the left operand; a ".v" operand takes the effective type of its kind
// (number and bool ".d", string ".s", int32 ".i", int64 ".l"). Any other kind is the fatal error of
// the texts: the operands are then released and false is returned.
bool VM_ReadBinary(uint32_t word, uint8_t* sp, const VMOperandTexts& texts, VMExec* frame, VMBinary* b);

// Releases what a typed slot holds (a ".v" value or a ".s" reference) and leaves it empty.
void VM_FreeSlot(uint8_t* slot, uint32_t type);

// Leaves a typed slot whose value a handler took into a holder of its own empty: a ".v" slot reads
// as undefined and a ".s" slot as no string. The handler's holder is then the only owner, so a
// release of the level's slots after an error raised in the handler cannot release it again.
inline void VM_EmptySlot(uint8_t* slot, uint32_t type)
{
    if (type == VMTYPE_VARIABLE)
        VM_Store<uint32_t>(slot + 12, KIND_UNDEFINED);
    else if (type == VMTYPE_STRING)
        VM_Store<RefString*>(slot, nullptr);
}

// Parses a string operand into a double (it then counts as ".d"). On a failure the run-time error
// is raised; when it returns the handler's fatal text follows and false is returned.
bool VM_StringOperandToReal(VMOperand* op, VMExec* frame, const char* fatalText);

// Writes the result in place of both operands and returns the new stack pointer. A string result
// moves its reference into the slot.
uint8_t* VM_WriteResult(uint8_t* base, const VMOperand& result, bool asValue);

// Both operands of a generic path, popped as whole values (right first) and released with it.
struct VMGenericBinary {
    VMPopped right;
    VMPopped left;
    uint8_t* base; // just past both operand slots
};
void VM_PopBinary(uint32_t word, uint8_t* sp, VMGenericBinary* g);

// Raises the ReferenceError for an unset operand, the left one first; true when it did.
bool VM_ReferenceErrorIfUnset(const RValue& left, const char* before, const RValue& right, const char* after);

// The language's conversions as plain numbers. False after a failure (the run-time error with the
// text is raised) or when a script exception is pending; the handler then stops.
bool VM_ToReal(const RValue* v, double* out, const char* failText);
bool VM_ToInt32(const RValue* v, int32_t* out, const char* failText);
bool VM_ToUint32(const RValue* v, uint32_t* out, const char* failText);
