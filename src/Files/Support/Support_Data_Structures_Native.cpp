/*
 * Gives plain C calls for pushing and popping stack values and for reading and writing grid cells,
 * all by id. Calls that take an id look the structure up afresh in its slot table, so no pointer
 * to a structure is kept between calls. A missing stack is an error whatever g_DsAccessChecks
 * says. Grid calls pass through NativeGrid and then NativeCell, which report a failure only while
 * the checks are on but refuse the access in both cases.
 */
#include "Files/Support/Support_Data_Structures_Native.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Support/Support_Data_Structures_Grid.h"
#include "Files/Support/Support_Data_Structures_Sequences.h"
#include "Files/Support/Support_Data_Structures_Tables.h"

namespace {
const char* const kMissing = "Data structure with index does not exist.";

// The grid of the id; with the checks on a missing one is the error.
CDS_Grid* NativeGrid(int32_t id)
{
    CDS_Grid* grid = DsGridTable().Get(id);
    if (grid == nullptr && g_DsAccessChecks)
        KKErrorText(kMissing);
    return grid;
}

// Whether (x, y) is a cell; with the checks on a cell outside prints the line of the access.
bool NativeCell(int32_t id, const CDS_Grid& grid, int32_t x, int32_t y, const char* access)
{
    if (grid.Contains(x, y))
        return true;
    if (g_DsAccessChecks)
        OutputConsole.Output("Grid %d, index out of bounds %s [%d,%d] - size is [%d,%d]\n", id, access, x, y,
                             grid.width, grid.height);
    return false;
}

// A caller's record may hold anything: it is overwritten, not released.
void SetUndefined(RValue* value)
{
    *value = RValue{};
    value->kind = KIND_UNDEFINED;
}
} // namespace

int32_t CreateDsStack()
{
    return DsStackTable().Add(new CDS_Stack());
}

void DsStackPush(int32_t argc, RValue** argv)
{
    if (argc < 2 || argv == nullptr || argv[0] == nullptr) {
        KKErrorText(kMissing);
        return;
    }
    CDS_Stack* stack = DsStackTable().Get(KKGetInt32(argv[0], 0));
    if (stack == nullptr) {
        KKErrorText(kMissing);
        return;
    }
    // Null entries are skipped: with argc 4 and a null argv[2], argv[1] is pushed and then
    // argv[3], which ends on top.
    for (int32_t i = 1; i < argc; ++i)
        if (argv[i] != nullptr)
            stack->Push(*argv[i]);
}

RValue* DsStackPop(int32_t id)
{
    static RValue s_empty;
    CDS_Stack* stack = DsStackTable().Get(id);
    if (stack == nullptr) {
        KKErrorText(kMissing);
        return nullptr;
    }
    if (RValue* top = stack->Pop())
        return top;
    // Reset on each empty pop, because an earlier caller got a writable pointer to this value and
    // may have changed it.
    SetUndefined(&s_empty);
    return &s_empty;
}

RValue* DsGridGet(RValue* result, int32_t id, int32_t x, int32_t y)
{
    if (result == nullptr)
        return nullptr;
    // Comes before the lookups, so a bad id or cell leaves undefined in the result.
    SetUndefined(result);
    const CDS_Grid* grid = NativeGrid(id);
    if (grid != nullptr && NativeCell(id, *grid, x, y, "reading"))
        RValue_Copy(result, grid->Cell(x, y));
    return result;
}

void DsGridSet(int32_t id, int32_t x, int32_t y, const RValue* value)
{
    CDS_Grid* grid = NativeGrid(id);
    if (grid != nullptr && NativeCell(id, *grid, x, y, "writing") && value != nullptr)
        grid->SetCell(x, y, *value);
}
