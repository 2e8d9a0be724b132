/*
 * Registers the Math family by binding each script-visible name to its handler and an argument
 * count, one Function_Add call per row. The handlers come from the included array, method, number,
 * random, string and type headers, and nothing is computed here. Control reaches a handler only
 * later, when a game calls its name. Several names may share one handler, yet each still takes a
 * row of its own. Because position matters, a row inserted, moved or removed shifts the index of
 * the rows after it.
 */
#include "Files/Function/Function_Math.h"

#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Math_Array.h"
#include "Files/Function/Function_Math_Method.h"
#include "Files/Function/Function_Math_Number.h"
#include "Files/Function/Function_Math_Random.h"
#include "Files/Function/Function_Math_String.h"
#include "Files/Function/Function_Math_Type.h"

// One ordered list: the order fixes the registry indices that games see through method_get_index.
void InitMathFunctions()
{
    // Most of the type tests are one template, F_IsKind, instantiated with the kind to look for,
    // so a further single-kind test needs only a row and not a new handler.
    Function_Add("is_bool", F_IsKind<KIND_BOOL>, 1);
    Function_Add("is_real", F_IsKind<KIND_NUMBER>, 1);
    // The tests bound to handlers of their own, such as this one, is_matrix and is_struct, are not
    // expressed as a single kind constant.
    Function_Add("is_numeric", F_IsNumeric, 1);
    Function_Add("is_string", F_IsKind<KIND_STRING>, 1);
    Function_Add("is_array", F_IsKind<KIND_ARRAY>, 1);
    Function_Add("is_undefined", F_IsKind<KIND_UNDEFINED>, 1);
    Function_Add("is_int32", F_IsKind<KIND_INT32>, 1);
    Function_Add("is_int64", F_IsKind<KIND_INT64>, 1);
    Function_Add("is_ptr", F_IsKind<KIND_PTR>, 1);
    Function_Add("is_vec3", F_IsKind<KIND_VEC3>, 1);
    Function_Add("is_vec4", F_IsKind<KIND_VEC4>, 1);
    Function_Add("is_matrix", F_IsMatrix, 1);
    Function_Add("is_struct", F_IsStruct, 1);
    Function_Add("kkAsm", F_KKAsm, 1);
    Function_Add("method", F_Method, 2);
    // The index returned to games depends on the order of registration, which is why even rows
    // that look interchangeable should stay where they are.
    Function_Add("method_get_index", F_MethodGetIndex, 1);
    Function_Add("method_get_self", F_MethodGetSelf, 1);
    Function_Add("is_method", F_IsMethod, 1);
    Function_Add("is_nan", F_IsNaN, 1);
    Function_Add("is_infinity", F_IsInfinity, 1);
    Function_Add("typeof", F_Typeof, 1);
    Function_Add("instanceof", F_Instanceof, 1);
    Function_Add("array_length", F_ArrayLength, 1);
    // This is a second name for the array_length handler, so both answer alike, and a change to
    // F_ArrayLength reaches both names.
    Function_Add("array_length_1d", F_ArrayLength, 1);
    // F_ArrayLength2D takes the array and the index of an item and measures that item, while
    // F_ArrayHeight2D below takes the array alone and measures the outer length.
    Function_Add("array_length_2d", F_ArrayLength2D, 2);
    Function_Add("array_height_2d", F_ArrayHeight2D, 1);
    // Registered with 2 arguments, although F_ArrayGet also looks for an optional third one that
    // asks for a reference to the item instead of its value.
    Function_Add("array_get", F_ArrayGet, 2);
    // The three writers differ in what they answer: array_set leaves the result alone,
    // array_set_pre answers the item as it reads after the write, and array_set_post answers the
    // item as it was before. The 2D writers below follow the same pattern.
    Function_Add("array_set", F_ArraySet, 3);
    Function_Add("array_set_pre", F_ArraySetPre, 3);
    Function_Add("array_set_post", F_ArraySetPost, 3);
    Function_Add("array_get_2D", F_ArrayGet2D, 3);
    Function_Add("array_set_2D", F_ArraySet2D, 4);
    Function_Add("array_set_2D_pre", F_ArraySet2DPre, 4);
    Function_Add("array_set_2D_post", F_ArraySet2DPost, 4);
    Function_Add("array_equals", F_ArrayEquals, 2);
    // A count of -1 marks rows whose handlers accept a varying number of arguments. F_ArrayCreate,
    // for example, copes with no arguments, with a size alone, or with a size and a fill value,
    // and finds out which from argc.
    Function_Add("array_create", F_ArrayCreate, -1);
    Function_Add("array_copy", F_ArrayCopy, 5);
    Function_Add("array_resize", F_ArrayResize, 2);
    Function_Add("array_push", F_ArrayPush, -1);
    Function_Add("array_pop", F_ArrayPop, 1);
    Function_Add("array_insert", F_ArrayInsert, -1);
    Function_Add("array_delete", F_ArrayDelete, 3);
    Function_Add("array_sort", F_ArraySort, 2);
    // The owner set through this row is the one F_ArrayCreate stamps on the arrays it makes
    // afterwards.
    Function_Add("@@array_set_owner@@", F_ArraySetOwner, 1);
    Function_Add("random", F_Random, 1);
    Function_Add("random_range", F_RandomRange, 2);
    Function_Add("irandom", F_IRandom, 1);
    Function_Add("irandom_range", F_IRandomRange, 2);
    Function_Add("random_set_seed", F_RandomSetSeed, 1);
    Function_Add("random_get_seed", F_RandomGetSeed, 0);
    Function_Add("randomize", F_Randomize, 0);
    // Both spellings share one handler but hold separate rows, so dropping one would also move the
    // indices of the rows below.
    Function_Add("randomise", F_Randomize, 0);
    Function_Add("abs", F_Abs, 1);
    Function_Add("round", F_Round, 1);
    Function_Add("floor", F_Floor, 1);
    Function_Add("ceil", F_Ceil, 1);
    Function_Add("sign", F_Sign, 1);
    Function_Add("frac", F_Frac, 1);
    Function_Add("sqrt", F_Sqrt, 1);
    Function_Add("sqr", F_Sqr, 1);
    Function_Add("exp", F_Exp, 1);
    Function_Add("ln", F_Ln, 1);
    Function_Add("log2", F_Log2, 1);
    Function_Add("log10", F_Log10, 1);
    Function_Add("sin", F_Sin, 1);
    Function_Add("cos", F_Cos, 1);
    Function_Add("tan", F_Tan, 1);
    Function_Add("arcsin", F_ArcSin, 1);
    Function_Add("arccos", F_ArcCos, 1);
    Function_Add("arctan", F_ArcTan, 1);
    Function_Add("arctan2", F_ArcTan2, 2);
    // The rows with a d prefix are bound to separate handlers from sin, cos and the rest, so the
    // two sets must not be merged as if they were aliases.
    Function_Add("dsin", F_DSin, 1);
    Function_Add("dcos", F_DCos, 1);
    Function_Add("dtan", F_DTan, 1);
    Function_Add("darcsin", F_DArcSin, 1);
    Function_Add("darccos", F_DArcCos, 1);
    Function_Add("darctan", F_DArcTan, 1);
    Function_Add("darctan2", F_DArcTan2, 2);
    Function_Add("degtorad", F_DegToRad, 1);
    Function_Add("radtodeg", F_RadToDeg, 1);
    Function_Add("power", F_Power, 2);
    Function_Add("logn", F_Logn, 2);
    // This row and the four after it are registered with -1, so their handlers have to work from
    // argc and not from a fixed number of values.
    Function_Add("min", F_Min, -1);
    Function_Add("max", F_Max, -1);
    Function_Add("mean", F_Mean, -1);
    Function_Add("median", F_Median, -1);
    Function_Add("choose", F_Choose, -1);
    Function_Add("clamp", F_Clamp, 3);
    Function_Add("lerp", F_Lerp, 3);
    Function_Add("real", F_Real, 1);
    Function_Add("bool", F_Bool, 1);
    Function_Add("string", F_String, 1);
    Function_Add("int64", F_Int64, 1);
    Function_Add("ptr", F_Ptr, 1);
    Function_Add("string_format", F_StringFormat, 3);
    Function_Add("chr", F_Chr, 1);
    Function_Add("ansi_char", F_AnsiChar, 1);
    Function_Add("ord", F_Ord, 1);
    Function_Add("string_length", F_StringLength, 1);
    Function_Add("string_pos", F_StringPos, 2);
    Function_Add("string_pos_ext", F_StringPosExt, 3);
    Function_Add("string_last_pos", F_StringLastPos, 2);
    Function_Add("string_last_pos_ext", F_StringLastPosExt, 3);
    Function_Add("string_copy", F_StringCopy, 3);
    Function_Add("string_char_at", F_StringCharAt, 2);
    Function_Add("string_ord_at", F_StringOrdAt, 2);
    Function_Add("string_byte_length", F_StringByteLength, 1);
    Function_Add("string_byte_at", F_StringByteAt, 2);
    Function_Add("string_set_byte_at", F_StringSetByteAt, 3);
    Function_Add("string_delete", F_StringDelete, 3);
    Function_Add("string_insert", F_StringInsert, 3);
    Function_Add("string_lower", F_StringLower, 1);
    Function_Add("string_upper", F_StringUpper, 1);
    Function_Add("string_repeat", F_StringRepeat, 2);
    Function_Add("string_letters", F_StringLetters, 1);
    Function_Add("string_digits", F_StringDigits, 1);
    Function_Add("string_lettersdigits", F_StringLettersDigits, 1);
    Function_Add("string_replace", F_StringReplace, 3);
    Function_Add("string_replace_all", F_StringReplaceAll, 3);
    Function_Add("string_count", F_StringCount, 2);
    Function_Add("string_hash_to_newline", F_StringHashToNewline, 1);
    Function_Add("point_distance", F_PointDistance, 4);
    Function_Add("point_direction", F_PointDirection, 4);
    Function_Add("lengthdir_x", F_LengthDirX, 2);
    Function_Add("lengthdir_y", F_LengthDirY, 2);
    Function_Add("point_distance_3d", F_PointDistance3D, 6);
    Function_Add("dot_product", F_DotProduct, 4);
    Function_Add("dot_product_normalised", F_DotProductNormalised, 4);
    // The two spellings of the normalised products, here and in the 3D pair below, share a handler
    // and therefore cannot drift apart.
    Function_Add("dot_product_normalized", F_DotProductNormalised, 4);
    Function_Add("dot_product_3d", F_DotProduct3D, 6);
    Function_Add("dot_product_3d_normalised", F_DotProduct3DNormalised, 6);
    Function_Add("dot_product_3d_normalized", F_DotProduct3DNormalised, 6);
    Function_Add("math_set_epsilon", F_MathSetEpsilon, 1);
    Function_Add("math_get_epsilon", F_MathGetEpsilon, 0);
    Function_Add("angle_difference", F_AngleDifference, 2);
    Function_Add("weak_ref_create", F_WeakRefCreate, 1);
    Function_Add("weak_ref_alive", F_WeakRefAlive, 1);
    // Takes -1 where weak_ref_alive takes exactly 1, so its handler has to allow for different
    // argument counts.
    Function_Add("weak_ref_any_alive", F_WeakRefAnyAlive, -1);
}
