#include "Files/Extension/Extension_Main.h"

#include "Files/Code/Code_Value.h"

// No extension package is loaded yet, so no name or id is known.
int32_t Extension_FindFunctionId(const char* /*name*/)
{
    return -1;
}

int32_t Extension_GetFunctionArgCount(int32_t /*id*/)
{
    return -100;
}

bool Extension_Prepare()
{
    return true;
}

// stand-in: no package is loaded, so no name is found.
int32_t Extension_FindByName(const char* /*name*/)
{
    return -1;
}

// stand-in: no package is loaded, so every index is bad.
int32_t Extension_GetOptionCount(int32_t /*package*/)
{
    return -1;
}

// stand-in: no package is loaded, so every index is bad and the results stay undefined.
void Extension_GetOptionNames(int32_t /*package*/, RValue* /*result*/) {}
void Extension_GetOptions(int32_t /*package*/, RValue* /*result*/) {}
void Extension_GetOptionValue(int32_t /*package*/, const char* /*option*/, RValue* /*result*/) {}

// stand-in: native libraries are not loaded yet, so no function can be defined.
int32_t Extension_DefineExternal(const char* /*library*/, const char* /*function*/, int32_t /*callType*/,
                                 int32_t /*argumentCount*/, const bool* /*stringArguments*/, bool /*stringResult*/)
{
    return -1;
}

// stand-in: no function is ever defined, so every id names none.
void Extension_CallFunction(CInstance* /*self*/, CInstance* /*other*/, int32_t /*id*/, int32_t /*argc*/,
                            RValue* /*args*/, RValue* result)
{
    RValue_SetNumber(result, 0.0);
}

// stand-in: no library is ever loaded, so there is nothing to unload.
void Extension_FreeExternal(const char* /*library*/) {}
