/*
 * Defines the interpreter's shared service table, settings and string tables, and the conversion
 * of a value to int32.
 */
#include "Files/Code/VM_Services.h"

#include "Files/Code/Code_Code.h"
#include "Files/Code/VM_Value.h"

#include <cstdint>

VMServices g_VMServices;

bool g_ShowErrorDialogs = true;
bool g_ExecutionEnabled = true;
bool g_Headless = false;

bool Variable_NotFound = false;
bool Variable_RollbackMode = false;
uint32_t g_ScriptTableVersion = 1;

const char** g_ppStrings = nullptr;
int32_t g_StringCount = 0;
const char** g_ppDebugStrings = nullptr;
int32_t g_DebugStringCount = 0;

int32_t VM_ValueToInt32(const RValue& v)
{
    switch (v.kind & KIND_MASK) {
    case KIND_NUMBER:
    case KIND_BOOL: {
        const double d = v.val;
        // Only NaN differs from itself; it would pass both range checks below and reach a cast
        // that is undefined for it.
        if (d != d)
            return 0;
        if (d < -2147483648.0)
            return INT32_MIN;
        if (d >= 2147483648.0)
            return INT32_MAX;
        return static_cast<int32_t>(d);
    }
    case KIND_INT32:
        return v.v32;
    case KIND_INT64:
    case KIND_PTR:
    case KIND_REF:
        // Keeps the low 32 bits instead of clamping: 4294967297 gives 1 here, but INT32_MAX as a
        // double.
        return static_cast<int32_t>(v.v64);
    default:
        return 0;
    }
}
