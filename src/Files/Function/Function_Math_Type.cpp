/*
 * Answers what kind of value a script argument holds and converts arguments to bool, 64-bit
 * integer and pointer. The tests end in SetTruth, which stores a number, while F_Bool stores a
 * real bool, and typeof and instanceof store text. Some rows ask RValue_Kind and others compare
 * the raw kind field, and the two can differ for a value with extra marks in its kind word. The
 * NaN and infinity tests read their number through ProbedNumber, which borrows the global error
 * state and puts it back.
 */
#include "Files/Function/Function_Math_Type.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/VM_Error.h"

#include <cmath>
#include <cstring>

namespace {
// The argument the tests look at; undefined when the call passed none.
RValue Argument(const RValue* args)
{
    return args[0];
}

void SetTruth(RValue* result, bool value)
{
    RValue_SetNumber(result, value ? 1.0 : 0.0);
}

// Bools and references are left out on purpose of the matrix test, which uses this for its
// elements; F_IsNumeric adds both itself.
bool IsNumberKind(uint32_t kind)
{
    return kind == KIND_NUMBER || kind == KIND_INT32 || kind == KIND_INT64;
}

// A matrix is either a KIND_VEC44 value or a flat array of exactly 16 numbers. An array of four
// rows has length 4 and fails, and so does a 16-element array with one bool in it.
bool IsMatrix(const RValue& value)
{
    const uint32_t kind = RValue_Kind(value);
    if (kind == KIND_VEC44)
        return true;
    // The kind is tested before pArray is touched, because the pointer means something only for an
    // array.
    if (kind != KIND_ARRAY || value.pArray == nullptr || value.pArray->GetLength() != 16)
        return false;
    for (int32_t i = 0; i < 16; ++i) {
        if (!IsNumberKind(RValue_Kind(*value.pArray->GetItem(i))))
            return false;
    }
    return true;
}

// The argument as a number with every failure of the read held back: a value that cannot be read
// counts as 0 and leaves the error state as it was.
double ProbedNumber(RValue* args)
{
    const bool suppressed = g_ErrorsSuppressed;
    const bool flagged = g_ErrorFlag;
    g_ErrorsSuppressed = true;
    const double value = KKGetReal(args, 0);
    // The saved values go back rather than false, so suppression set by a caller and an error
    // flagged earlier both survive the probe.
    g_ErrorsSuppressed = suppressed;
    g_ErrorFlag = flagged;
    return value;
}

// What instanceof names a struct: its class without the script prefix; anonymous structs are
// "struct", the global object "global".
const char* StructName(const KKObjectBase* object)
{
    // The pointer returned may lead into the object's own class name, so it is to be used while
    // the object lives; F_Instanceof hands it straight to KKSetString.
    const char* name = object->m_pClassName;
    if (name == nullptr)
        return object == g_pGlobalObject ? "global" : "<unknown>";
    constexpr const char* kScriptPrefix = "zvl_Script_";
    // The prefix goes first so that the test for anonymous structs also sees a prefixed name:
    // "zvl_Script_Foo" gives "Foo", and "zvl_Script____struct___7" gives "struct".
    if (std::strncmp(name, kScriptPrefix, std::strlen(kScriptPrefix)) == 0)
        name += std::strlen(kScriptPrefix);
    return std::strncmp(name, "___struct___", 12) == 0 ? "struct" : name;
}

// The result becomes the argument converted to a 64-bit value of the given kind; the argument is
// read before the result is cleared.
void SetConverted64(RValue* result, const RValue* args, int64_t (*convert)(const RValue*), uint32_t kind)
{
    const RValue value = Argument(args);
    const int64_t bits = convert(&value);
    RValue_SetUndefined(result);
    // Both kinds keep their bits in v64, so the int64 and pointer rows differ only in the
    // converter and the kind they pass.
    result->v64 = bits;
    result->kind = kind;
}
} // namespace

void KindWordIs(RValue* result, const RValue* args, uint32_t kind)
{
    SetTruth(result, Argument(args).kind == kind);
}

// Decided by kind alone, with no attempt at conversion, so the text "12" is not numeric while true
// is.
void F_IsNumeric(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const uint32_t kind = RValue_Kind(Argument(args));
    SetTruth(result, IsNumberKind(kind) || kind == KIND_BOOL || kind == KIND_REF);
}

void F_IsMatrix(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    SetTruth(result, IsMatrix(Argument(args)));
}

void F_IsStruct(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Methods and weak references are structs too; instances are not.
    const RValue value = Argument(args);
    SetTruth(result,
             value.kind == KIND_OBJECT && value.pObj != nullptr && value.pObj->m_objectKind != OBJECT_KIND_INSTANCE);
}

void F_IsMethod(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const RValue value = Argument(args);
    // The kind test comes first, so JS_IsCallable is asked only about objects.
    SetTruth(result, value.kind == KIND_OBJECT && JS_IsCallable(&value));
}

void F_IsNaN(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    SetTruth(result, std::isnan(ProbedNumber(args)));
}

void F_IsInfinity(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    SetTruth(result, std::isinf(ProbedNumber(args)));
}

void F_Typeof(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // The count is checked first so that args[0] is not read when there is no argument.
    if (argc < 1 || RValue_Kind(args[0]) == KIND_UNSET) {
        KKError("typeof : argument is unset");
        return;
    }
    KKSetString(result, RValue_KindName(&args[0]));
}

void F_Instanceof(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (argc != 1) {
        KKError("too many arguments to instanceof");
        return;
    }
    // Anything but an object leaves result as the caller prepared it, and so does an object kind
    // the switch does not list.
    if (RValue_Kind(args[0]) != KIND_OBJECT || args[0].pObj == nullptr)
        return;
    const KKObjectBase* object = args[0].pObj;
    switch (object->m_objectKind) {
    case OBJECT_KIND_STRUCT:
        KKSetString(result, StructName(object));
        break;
    case OBJECT_KIND_INSTANCE:
        KKSetString(result, "instance");
        break;
    case OBJECT_KIND_ACCESSOR:
        KKSetString(result, "accessor");
        break;
    case OBJECT_KIND_METHOD:
        KKSetString(result, "function");
        break;
    case OBJECT_KIND_WEAKREF:
        KKSetString(result, "weakref");
        break;
    default:
        break;
    }
}

void F_Bool(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const RValue value = Argument(args);
    const bool truth = RValue_ToBool(&value);
    RValue_SetUndefined(result);
    // A bool keeps its truth as 1.0 or 0.0 in val; only the kind sets it apart from a number.
    result->val = truth ? 1.0 : 0.0;
    result->kind = KIND_BOOL;
}

void F_Int64(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    SetConverted64(result, args, RValue_ToInt64, KIND_INT64);
}

void F_Ptr(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    SetConverted64(result, args, RValue_ToPtr, KIND_PTR);
}
