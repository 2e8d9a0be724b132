/*
 * Registers the two ds built-ins that belong to no single kind of structure: setting the precision
 * and testing whether an id exists.
 */
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Data_Structures_Family.h"
#include "Files/Support/Support_Data_Structures_Compare.h"
#include "Files/Support/Support_Data_Structures_Tables.h"

namespace {
void F_DsSetPrecision(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    SetDsPrecision(KKGetReal(args, 0));
}

void F_DsExists(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // A missing structure is an ordinary answer of 0 here, so the id does not go through
    // DsArgument, which would raise an error.
    const int32_t id = KKGetInt32(args, 0);
    const int32_t kind = KKGetInt32(args, 1);
    RValue_SetNumber(result, DsExists(id, kind) ? 1.0 : 0.0);
}
} // namespace

void InitDSCommonFunctions()
{
    Function_Add("ds_set_precision", F_DsSetPrecision, 1);
    Function_Add("ds_exists", F_DsExists, 2);
}
