#include "Files/Function/Function_Math.h"

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Math_Array.h"
#include "Files/Function/Function_Math_String.h"

// The order of the names fixes their built-in ids.
void InitMathFunctions()
{
    Function_Add("array_length", F_ArrayLength, 1);
    Function_Add("array_length_1d", F_ArrayLength, 1);
    Function_Add("array_length_2d", F_ArrayLength2D, 2);
    Function_Add("array_height_2d", F_ArrayHeight2D, 1);
    Function_Add("array_get", F_ArrayGet, 2);
    Function_Add("array_set", F_ArraySet, 3);
    Function_Add("array_set_pre", F_ArraySetPre, 3);
    Function_Add("array_set_post", F_ArraySetPost, 3);
    Function_Add("array_get_2D", F_ArrayGet2D, 3);
    Function_Add("array_set_2D", F_ArraySet2D, 4);
    Function_Add("array_set_2D_pre", F_ArraySet2DPre, 4);
    Function_Add("array_set_2D_post", F_ArraySet2DPost, 4);
    Function_Add("array_equals", F_ArrayEquals, 2);
    Function_Add("array_create", F_ArrayCreate, -1);
    Function_Add("array_copy", F_ArrayCopy, 5);
    Function_Add("array_resize", F_ArrayResize, 2);
    Function_Add("array_push", F_ArrayPush, -1);
    Function_Add("array_pop", F_ArrayPop, 1);
    Function_Add("array_insert", F_ArrayInsert, -1);
    Function_Add("array_delete", F_ArrayDelete, 3);
    Function_Add("array_sort", F_ArraySort, 2);
    Function_Add("@@array_set_owner@@", F_ArraySetOwner, 1);
    Function_Add("real", F_Real, 1);
    Function_Add("string", F_String, 1);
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
}
