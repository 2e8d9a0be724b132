/*
 * Fills the built-in variable table, instance variables first because the global step records
 * their count.
 */
#include "Files/Function/Function_BuiltInVariables.h"

#include "Files/Variable/Variable_BuiltIn.h"

void Variable_BuiltIn_Init()
{
    Variable_BuiltIn_Reset();
    Variable_BuiltIn_AddInstanceVariables();
    Variable_BuiltIn_AddGlobalVariables();
}
