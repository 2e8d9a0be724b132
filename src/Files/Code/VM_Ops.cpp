/*
 * Backs the instruction handlers with the slower steps around an operation: parsing text, reading
 * operands off the value stack, converting them and writing the result back. On the typed path
 * VM_ReadBinary turns two slots into VMOperands and moves string references into holders, and
 * VM_WriteResult later stores over the same slots, ending at the base that VM_ReadBinary computed.
 * On the generic path VM_PopBinary yields whole values, which the VM_To conversions reduce to
 * plain numbers. Failures are reported through return values as well as raised errors, because an
 * error call may return.
 */
#include "Files/Code/VM_Ops.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_JS_Compare.h"
#include "Files/Code/VM_Error.h"

#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

float VM_NearestFloat(double d)
{
    // Halfway between the largest float and 2^128 rounds to even, which is infinity.
    constexpr double overflow = 0x1.ffffffp127;
    // The range tests come before the cast because C++ leaves converting an out-of-range double
    // undefined. For example, 1e39 gives infinity here. NaN fails both tests and stays NaN through
    // the cast.
    if (d >= overflow)
        return INFINITY;
    if (d <= -overflow)
        return -INFINITY;
    return static_cast<float>(d);
}

bool VM_TryParseReal(const RefString* s, double* out)
{
    const char* text = VM_StringText(s);
    char* end = nullptr;
    *out = std::strtod(text, &end);
    // Only a prefix has to be numeric: "12abc" gives 12 and true, while an empty text leaves end
    // at the start and gives false.
    return end != text;
}

bool VM_TryParseInt64(const RefString* s, int64_t* out)
{
    const char* text = VM_StringText(s);
    char* end = nullptr;
    *out = std::strtoll(text, &end, 10);
    // Reading stops at the first character that is not a digit, so "3.9" gives 3. A number too
    // large for 64 bits still counts as read, and strtoll clamps it to the nearest limit.
    return end != text;
}

bool VM_TryParseBool(const char* text, bool* out)
{
    if (text == nullptr)
        text = "";
    char* end = nullptr;
    const double d = std::strtod(text, &end);
    // The numeric reading wins over the words: "0.5" is false, "0.6" is true and "-1" is false,
    // all three successfully read.
    if (end != text) {
        *out = d > 0.5;
        return true;
    }
    // The whole text must match, so "true" followed by a space is not accepted.
    if (strcasecmp(text, "true") == 0) {
        *out = true;
        return true;
    }
    if (strcasecmp(text, "false") == 0) {
        *out = false;
        return true;
    }
    *out = false;
    return false;
}

double VM_ParseReal(const RefString* s, bool* ok)
{
    double d = 0.0;
    *ok = VM_TryParseReal(s, &d);
    if (!*ok) {
        KKError("unable to convert string \"%s\" to float", VM_StringText(s));
        d = 0.0;
    }
    return d;
}

int64_t VM_ParseInt64(const RefString* s, bool* ok)
{
    int64_t l = 0;
    *ok = VM_TryParseInt64(s, &l);
    // Reached again after KKError when that call returns, so the caller gets 0 and must look at
    // *ok to tell it from a parsed "0".
    if (!*ok) {
        KKError("unable to convert string \"%s\" to int64", VM_StringText(s));
        l = 0;
    }
    return l;
}

bool VM_ParseBool(const char* text)
{
    bool b = false;
    if (!VM_TryParseBool(text, &b))
        KKError("unable to convert string \"%s\" to bool", text != nullptr ? text : "");
    return b;
}

double VM_NaN()
{
    constexpr uint64_t bits = 0x7FFFFFFFFFFFFFFFull;
    double d;
    // Copying the bits fixes the exact pattern, which a library NaN constant would not guarantee.
    std::memcpy(&d, &bits, sizeof(d));
    return d;
}

namespace {
// Effective type of a ".v" operand; false (and the fatal error) for the kinds that cannot take part.
bool ReadVariableOperand(const uint8_t* slot, VMOperand* op, const VMOperandTexts& texts, int side, VMExec* frame)
{
    // A plain byte copy that adds no reference: a string operand borrows the slot's reference
    // until VM_ReadBinary moves it.
    const RValue v = VM_Load<RValue>(slot);
    switch (RValue_Kind(v)) {
    // A bool value keeps its payload as a double, 1.0 or 0.0, so it is read like a number.
    case KIND_NUMBER:
    case KIND_BOOL:
        op->d = v.val;
        op->type = VMTYPE_DOUBLE;
        return true;
    case KIND_STRING:
        op->s = v.pRefString;
        op->type = VMTYPE_STRING;
        return true;
    case KIND_INT32:
        op->i = v.v32;
        op->type = VMTYPE_INT32;
        return true;
    case KIND_INT64:
        op->l = v.v64;
        op->type = VMTYPE_INT64;
        return true;
    case KIND_ARRAY:
        VM_FatalError(frame, "%s", texts.array[side]);
        return false;
    case KIND_PTR:
        VM_FatalError(frame, "%s", texts.ptr[side]);
        return false;
    case KIND_UNDEFINED:
        VM_FatalError(frame, "%s", texts.undefinedValue[side]);
        return false;
    default:
        VM_FatalError(frame, "%s", texts.malformed[side]);
        return false;
    }
}

void ReadTypedOperand(const uint8_t* slot, uint32_t type, VMOperand* op)
{
    op->type = type;
    // Clears the union first, so a type without a case below reads as zero instead of leftover
    // bytes.
    op->l = 0;
    switch (type) {
    case VMTYPE_DOUBLE:
        op->d = VM_Load<double>(slot);
        break;
    case VMTYPE_FLOAT:
        op->f = VM_Load<float>(slot);
        break;
    case VMTYPE_INT32:
    case VMTYPE_BOOL:
        op->i = VM_Load<int32_t>(slot);
        break;
    case VMTYPE_INT64:
        op->l = VM_Load<int64_t>(slot);
        break;
    case VMTYPE_STRING:
        op->s = VM_Load<RefString*>(slot);
        break;
    default:
        break;
    }
}
} // namespace

void VM_FreeSlot(uint8_t* slot, uint32_t type)
{
    if (type == VMTYPE_VARIABLE) {
        RValue v = VM_Load<RValue>(slot);
        RValue_Free(&v);
    } else if (type == VMTYPE_STRING) {
        RefString* s = VM_Load<RefString*>(slot);
        if (s != nullptr)
            s->Release();
    }
    // The release worked on a copy, so the slot still names the old reference; emptying it keeps a
    // later cleanup of the stack from releasing it twice.
    VM_EmptySlot(slot, type);
}

// Expects a freshly made VMBinary, since the string holders are assigned without releasing earlier
// contents.
bool VM_ReadBinary(uint32_t word, uint8_t* sp, const VMOperandTexts& texts, VMExec* frame, VMBinary* b)
{
    const uint32_t rt = VM_FirstType(word);
    const uint32_t lt = VM_SecondType(word);
    // The right operand lies at sp and the left one just above it. With a ".i" right and a ".v"
    // left operand, leftSlot is sp + 4 and base is sp + 20.
    uint8_t* leftSlot = sp + g_VMSlotSize[rt];
    b->base = leftSlot + g_VMSlotSize[lt];
    b->rightVar = rt == VMTYPE_VARIABLE;
    b->asValue = b->rightVar || lt == VMTYPE_VARIABLE;
    bool ok = true;
    if (b->rightVar)
        ok = ReadVariableOperand(sp, &b->right, texts, 0, frame);
    else
        ReadTypedOperand(sp, rt, &b->right);
    // The left operand is not examined once the right one failed, so at most one fatal error is
    // raised.
    if (ok) {
        if (lt == VMTYPE_VARIABLE)
            ok = ReadVariableOperand(leftSlot, &b->left, texts, 1, frame);
        else
            ReadTypedOperand(leftSlot, lt, &b->left);
    }
    // No reference has moved to a holder yet, so both slots still own their contents and both are
    // released here.
    if (!ok) {
        VM_FreeSlot(sp, rt);
        VM_FreeSlot(leftSlot, lt);
        return false;
    }
    // The test uses the effective type but the slot is emptied by its written type, because a
    // string may come from a ".v" slot as well as a ".s" slot.
    if (b->right.type == VMTYPE_STRING) {
        b->rightString.s = b->right.s;
        VM_EmptySlot(sp, rt);
    }
    if (b->left.type == VMTYPE_STRING) {
        b->leftString.s = b->left.s;
        VM_EmptySlot(leftSlot, lt);
    }
    return true;
}

bool VM_StringOperandToReal(VMOperand* op, VMExec* frame, const char* fatalText)
{
    bool ok = false;
    const double d = VM_ParseReal(op->s, &ok);
    if (!ok) {
        VM_FatalError(frame, "%s", fatalText);
        return false;
    }
    // This overwrites the string pointer in the union; the reference itself is not lost when a
    // VMBinary holder owns it, as after VM_ReadBinary.
    op->d = d;
    op->type = VMTYPE_DOUBLE;
    return true;
}

// Overwrites the slots without releasing anything, so references held there must have been taken
// out first. A ".f" result has no case and would be stored as a string pointer, so it must be
// widened to ".d" beforehand.
uint8_t* VM_WriteResult(uint8_t* base, const VMOperand& result, bool asValue)
{
    if (asValue) {
        // A whole value is 16 bytes with its payload at 0 and its kind at 12; the four bytes at 8
        // are left as they were.
        uint8_t* slot = base - 16;
        switch (result.type) {
        case VMTYPE_DOUBLE:
            VM_Store<double>(slot, result.d);
            VM_Store<uint32_t>(slot + 12, KIND_NUMBER);
            break;
        case VMTYPE_INT32:
            // Widened with its sign, so -1 fills all eight payload bytes instead of leaving old
            // stack bytes in the upper half.
            VM_Store<int64_t>(slot, result.i);
            VM_Store<uint32_t>(slot + 12, KIND_INT32);
            break;
        case VMTYPE_INT64:
            VM_Store<int64_t>(slot, result.l);
            VM_Store<uint32_t>(slot + 12, KIND_INT64);
            break;
        case VMTYPE_BOOL:
            VM_Store<double>(slot, result.i != 0 ? 1.0 : 0.0);
            VM_Store<uint32_t>(slot + 12, KIND_BOOL);
            break;
        default:
            VM_Store<RefString*>(slot, result.s);
            VM_Store<uint32_t>(slot + 12, KIND_STRING);
            break;
        }
        return slot;
    }
    switch (result.type) {
    case VMTYPE_DOUBLE:
        VM_Store<double>(base - 8, result.d);
        return base - 8;
    case VMTYPE_INT32:
    case VMTYPE_BOOL:
        VM_Store<int32_t>(base - 4, result.i);
        return base - 4;
    case VMTYPE_INT64:
        VM_Store<int64_t>(base - 8, result.l);
        return base - 8;
    default:
        VM_Store<RefString*>(base - 8, result.s);
        return base - 8;
    }
}

void VM_PopBinary(uint32_t word, uint8_t* sp, VMGenericBinary* g)
{
    // Each call returns the address just past the slot it read, which makes the first result the
    // left operand's slot and the second one the base.
    uint8_t* p = VM_TypedSlotToRValue(sp, VM_FirstType(word), &g->right.v);
    g->base = VM_TypedSlotToRValue(p, VM_SecondType(word), &g->left.v);
}

bool VM_ReferenceErrorIfUnset(const RValue& left, const char* before, const RValue& right, const char* after)
{
    // Unset is a different kind from undefined, which passes this check. When both operands are
    // unset, only the left one is reported.
    if (RValue_Kind(left) == KIND_UNSET) {
        VM_ThrowReferenceError("%s", before);
        return true;
    }
    if (RValue_Kind(right) == KIND_UNSET) {
        VM_ThrowReferenceError("%s", after);
        return true;
    }
    return false;
}

namespace {
// Runs a conversion into a temporary; false (after the error text when it failed) unless done.
template <class Convert> bool Converted(Convert convert, const char* failText, VMPopped* number)
{
    const int code = convert(&number->v);
    if (code == JS_DONE)
        return true;
    // Other codes besides JS_DONE add no error text here; the caller just sees false.
    if (code == JS_NO_CONVERSION)
        KKError("%s", failText);
    return false;
}
} // namespace

// Like the two conversions below, leaves *out untouched on failure. The temporary holder releases
// the converted value on each way out.
bool VM_ToReal(const RValue* v, double* out, const char* failText)
{
    VMPopped number;
    if (!Converted([v](RValue* r) { return F_JS_ToNumber(r, v, false); }, failText, &number))
        return false;
    *out = JS_NumberOf(&number.v);
    return true;
}

bool VM_ToInt32(const RValue* v, int32_t* out, const char* failText)
{
    VMPopped number;
    if (!Converted([v](RValue* r) { return F_JS_ToInt32(r, v); }, failText, &number))
        return false;
    *out = VM_Trunc32(JS_NumberOf(&number.v));
    return true;
}

// Goes through 64 bits because the upper half of the unsigned range does not fit an int32:
// 4294967295 survives VM_Trunc64 and the cast, whereas VM_Trunc32 would turn it into INT32_MIN.
bool VM_ToUint32(const RValue* v, uint32_t* out, const char* failText)
{
    VMPopped number;
    if (!Converted([v](RValue* r) { return F_JS_ToUint32(r, v); }, failText, &number))
        return false;
    *out = static_cast<uint32_t>(VM_Trunc64(JS_NumberOf(&number.v)));
    return true;
}
