#include "Files/Function/Function_Math.h"

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Math_Method.h"
#include "Files/Function/Function_Math_Number.h"
#include "Files/Function/Function_Math_Random.h"
#include "Files/Function/Function_Math_Type.h"

// One ordered list: the order fixes the registry indices that games see through method_get_index.
void InitMathFunctions()
{
    Function_Add("is_bool", F_IsBool, 1);
    Function_Add("is_real", F_IsReal, 1);
    Function_Add("is_numeric", F_IsNumeric, 1);
    Function_Add("is_string", F_IsString, 1);
    Function_Add("is_array", F_IsArray, 1);
    Function_Add("is_undefined", F_IsUndefined, 1);
    Function_Add("is_int32", F_IsInt32, 1);
    Function_Add("is_int64", F_IsInt64, 1);
    Function_Add("is_ptr", F_IsPtr, 1);
    Function_Add("is_vec3", F_IsVec3, 1);
    Function_Add("is_vec4", F_IsVec4, 1);
    Function_Add("is_matrix", F_IsMatrix, 1);
    Function_Add("is_struct", F_IsStruct, 1);
    Function_Add("kkAsm", F_KKAsm, 1);
    Function_Add("method", F_Method, 2);
    Function_Add("method_get_index", F_MethodGetIndex, 1);
    Function_Add("method_get_self", F_MethodGetSelf, 1);
    Function_Add("is_method", F_IsMethod, 1);
    Function_Add("is_nan", F_IsNaN, 1);
    Function_Add("is_infinity", F_IsInfinity, 1);
    Function_Add("typeof", F_Typeof, 1);
    Function_Add("instanceof", F_Instanceof, 1);
    Function_Add("random", F_Random, 1);
    Function_Add("random_range", F_RandomRange, 2);
    Function_Add("irandom", F_IRandom, 1);
    Function_Add("irandom_range", F_IRandomRange, 2);
    Function_Add("random_set_seed", F_RandomSetSeed, 1);
    Function_Add("random_get_seed", F_RandomGetSeed, 0);
    Function_Add("randomize", F_Randomize, 0);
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
    Function_Add("min", F_Min, -1);
    Function_Add("max", F_Max, -1);
    Function_Add("mean", F_Mean, -1);
    Function_Add("median", F_Median, -1);
    Function_Add("choose", F_Choose, -1);
    Function_Add("clamp", F_Clamp, 3);
    Function_Add("lerp", F_Lerp, 3);
    Function_Add("bool", F_Bool, 1);
    Function_Add("int64", F_Int64, 1);
    Function_Add("ptr", F_Ptr, 1);
    Function_Add("point_distance", F_PointDistance, 4);
    Function_Add("point_direction", F_PointDirection, 4);
    Function_Add("lengthdir_x", F_LengthDirX, 2);
    Function_Add("lengthdir_y", F_LengthDirY, 2);
    Function_Add("point_distance_3d", F_PointDistance3D, 6);
    Function_Add("dot_product", F_DotProduct, 4);
    Function_Add("dot_product_normalised", F_DotProductNormalised, 4);
    Function_Add("dot_product_normalized", F_DotProductNormalised, 4);
    Function_Add("dot_product_3d", F_DotProduct3D, 6);
    Function_Add("dot_product_3d_normalised", F_DotProduct3DNormalised, 6);
    Function_Add("dot_product_3d_normalized", F_DotProduct3DNormalised, 6);
    Function_Add("math_set_epsilon", F_MathSetEpsilon, 1);
    Function_Add("math_get_epsilon", F_MathGetEpsilon, 0);
    Function_Add("angle_difference", F_AngleDifference, 2);
    Function_Add("weak_ref_create", F_WeakRefCreate, 1);
    Function_Add("weak_ref_alive", F_WeakRefAlive, 1);
    Function_Add("weak_ref_any_alive", F_WeakRefAnyAlive, -1);
}
