/*
 * Implements the grid built-ins as thin wrappers around CDS_Grid and registers them by name. A
 * wrapper usually finds its grid through GridArgument, which raises the error for a bad id and
 * gives null, then reads the other arguments and calls one grid method. When the lookup fails, the
 * wrapper leaves the result untouched. ds_grid_set and ds_grid_get each have a second, silent
 * form, which DsSetGridAccessChecks swaps in after registration.
 */
#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Function_Data_Structures_Family.h"
#include "Files/Support/Support_Data_Structures_Grid.h"
#include "Files/Support/Support_Data_Structures_Tables.h"

namespace {
CDS_Grid* GridArgument(const RValue* args, int index)
{
    return DsArgument(DsGridTable(), args, index);
}

// A size whose cells the grid cannot have is an error naming the built-in.
void ReportTooLarge(const char* name, int32_t width, int32_t height)
{
    KKError("%s: a grid of %d x %d cells is larger than the %lld cells a grid can hold", name, width, height,
            static_cast<long long>(DS_GRID_MAX_CELLS));
}

void F_DsGridCreate(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t width = KKGetInt32(args, 0);
    const int32_t height = KKGetInt32(args, 1);
    const int32_t id = CreateDsGrid(width, height);
    // A negative id means the grid could not be made; the error is raised and the result is left
    // unset.
    if (id < 0) {
        ReportTooLarge("ds_grid_create", width, height);
        return;
    }
    RValue_SetNumber(result, id);
}

void F_DsGridDestroy(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The lookup serves only to raise the error for a bad id. DestroyDsGrid works by id, not by
    // pointer, so the argument is read a second time.
    if (GridArgument(args, 0) != nullptr)
        DestroyDsGrid(KKGetInt32(args, 0));
}

// The first argument is the grid written to and the second the one read. Both must exist before
// anything is assigned, and a bad destination returns before the source is looked up.
void F_DsGridCopy(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    CDS_Grid* grid = GridArgument(args, 0);
    if (grid == nullptr)
        return;
    if (const CDS_Grid* source = GridArgument(args, 1))
        grid->Assign(*source);
}

void F_DsGridResize(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    CDS_Grid* grid = GridArgument(args, 0);
    if (grid == nullptr)
        return;
    const int32_t width = KKGetInt32(args, 1);
    const int32_t height = KKGetInt32(args, 2);
    if (!grid->Resize(width, height))
        ReportTooLarge("ds_grid_resize", width, height);
}

void F_DsGridWidth(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (const CDS_Grid* grid = GridArgument(args, 0))
        RValue_SetNumber(result, grid->width);
}

void F_DsGridHeight(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (const CDS_Grid* grid = GridArgument(args, 0))
        RValue_SetNumber(result, grid->height);
}

void F_DsGridClear(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (CDS_Grid* grid = GridArgument(args, 0))
        grid->Clear(args[1]);
}

// The checked store of ds_grid_set and its variants: a cell outside the grid prints the writing
// line and stores nothing. The previous contents go to *previous when asked for. False when
// nothing was stored.
bool StoreChecked(RValue* previous, const RValue* args)
{
    CDS_Grid* grid = GridArgument(args, 0);
    if (grid == nullptr)
        return false;
    const int32_t x = KKGetInt32(args, 1);
    const int32_t y = KKGetInt32(args, 2);
    const RValue* cell = grid->Cell(x, y);
    if (cell == nullptr) {
        OutputConsole.Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", KKGetInt32(args, 0), x,
                             y, grid->width, grid->height);
        return false;
    }
    // The old value must be copied before SetCell, because cell points into the grid and would
    // show the new contents afterwards.
    if (previous != nullptr)
        RValue_Copy(previous, cell);
    grid->SetCell(x, y, args[3]);
    return true;
}

void F_DsGridSet(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    StoreChecked(nullptr, args);
}

// Gives the value just stored, where the post form gives the one it replaced. Writing 5 over a 3
// returns 5 here and 3 from ds_grid_set_post; when nothing is stored, the result is left alone.
void F_DsGridSetPre(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (StoreChecked(nullptr, args))
        RValue_Copy(result, &args[3]);
}

void F_DsGridSetPost(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The return value can be ignored: StoreChecked fills the result only when the cell exists.
    StoreChecked(result, args);
}

// The two failures differ: a bad id raises an error, while a cell outside the grid only prints a
// line. Both leave the result as it was.
void F_DsGridGet(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const CDS_Grid* grid = GridArgument(args, 0);
    if (grid == nullptr)
        return;
    const int32_t x = KKGetInt32(args, 1);
    const int32_t y = KKGetInt32(args, 2);
    if (const RValue* cell = grid->Cell(x, y))
        RValue_Copy(result, cell);
    else
        OutputConsole.Output("Grid %d, index out of bounds reading [%d,%d] - size is [%d,%d]\n", KKGetInt32(args, 0), x,
                             y, grid->width, grid->height);
}

// Release mode's accessors: no error and no message; an id or cell that does not exist is still
// never touched.
void F_DsGridSetUnchecked(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Asks the table directly, since GridArgument would raise an error for a bad id.
    if (CDS_Grid* grid = DsGridTable().Get(KKGetInt32(args, 0)))
        grid->SetCell(KKGetInt32(args, 1), KKGetInt32(args, 2), args[3]);
}

void F_DsGridGetUnchecked(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (const CDS_Grid* grid = DsGridTable().Get(KKGetInt32(args, 0)))
        DsResultCopy(result, grid->Cell(KKGetInt32(args, 1), KKGetInt32(args, 2)));
}

// The operation is a template parameter, so one body yields a separate plain function for each
// built-in, as Function_Add needs. The grid's id goes along to CellOp beside the coordinates.
template <int32_t Op> void F_DsGridCellOp(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (CDS_Grid* grid = GridArgument(args, 0))
        grid->CellOp(KKGetInt32(args, 0), Op, KKGetInt32(args, 1), KKGetInt32(args, 2), args[3]);
}

template <int32_t Op> void F_DsGridRegionOp(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (CDS_Grid* grid = GridArgument(args, 0))
        grid->RegionOp(Op, KKGetInt32(args, 1), KKGetInt32(args, 2), KKGetInt32(args, 3), KKGetInt32(args, 4), args[5]);
}

// The three numbers are read as reals, unlike the whole coordinates of a region, so a value such
// as 2.5 keeps its fraction.
template <int32_t Op> void F_DsGridDiskOp(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (CDS_Grid* grid = GridArgument(args, 0))
        grid->DiskOp(Op, KKGetReal(args, 1), KKGetReal(args, 2), KKGetReal(args, 3), args[4]);
}

// The source grid takes argument 1, so the six coordinates start at argument 2. Both grids must
// exist, or nothing is changed.
template <int32_t Op> void F_DsGridGridRegionOp(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    CDS_Grid* grid = GridArgument(args, 0);
    if (grid == nullptr)
        return;
    if (const CDS_Grid* source = GridArgument(args, 1))
        grid->GridRegionOp(Op, *source, KKGetInt32(args, 2), KKGetInt32(args, 3), KKGetInt32(args, 4),
                           KKGetInt32(args, 5), KKGetInt32(args, 6), KKGetInt32(args, 7));
}

void F_DsGridShuffle(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (CDS_Grid* grid = GridArgument(args, 0))
        grid->Shuffle();
}

void F_DsGridWrite(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (const CDS_Grid* grid = GridArgument(args, 0)) {
        // WriteToString sets the pointer to its text, and DsResultText then frees it, so there is
        // nothing to release here.
        char* text = nullptr;
        grid->WriteToString(&text);
        DsResultText(result, text);
    }
}

void F_DsGridRead(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    CDS_Grid* grid = GridArgument(args, 0);
    if (grid == nullptr)
        return;
    const char* text = KKGetString(args, 1);
    // The third argument is optional, and argc must be tested before it is read. With two
    // arguments legacy is false; with a third it is true only for a number above 0.
    const bool legacy = argc > 2 && KKGetInt32(args, 2) > 0;
    DsReportRead("ds_grid_read", grid->ReadFromString(text, legacy));
}

void F_DsGridSort(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The flag becomes a sign for the direction: true passes 1 and false passes -1.
    if (CDS_Grid* grid = GridArgument(args, 0))
        grid->Sort(KKGetInt32(args, 1), KKGetBool(args, 2) ? 1 : -1);
}
} // namespace

// Only these two names change with the mode; ds_grid_set_pre and ds_grid_set_post go on using
// StoreChecked in both.
void DsSetGridAccessChecks(bool checked)
{
    Function_Replace("ds_grid_set", checked ? F_DsGridSet : F_DsGridSetUnchecked);
    Function_Replace("ds_grid_get", checked ? F_DsGridGet : F_DsGridGetUnchecked);
}

// The grid's id counts among the arguments: the 4 of ds_grid_set covers the id, x, y and the
// value.
void InitDSGridFunctions()
{
    Function_Add("ds_grid_create", F_DsGridCreate, 2);
    Function_Add("ds_grid_destroy", F_DsGridDestroy, 1);
    Function_Add("ds_grid_copy", F_DsGridCopy, 2);
    Function_Add("ds_grid_resize", F_DsGridResize, 3);
    Function_Add("ds_grid_width", F_DsGridWidth, 1);
    Function_Add("ds_grid_height", F_DsGridHeight, 1);
    Function_Add("ds_grid_clear", F_DsGridClear, 2);
    // Registration uses the checked form, here and for ds_grid_get below, so checks are on until
    // DsSetGridAccessChecks(false) is called.
    Function_Add("ds_grid_set", F_DsGridSet, 4);
    Function_Add("ds_grid_set_pre", F_DsGridSetPre, 4);
    Function_Add("ds_grid_set_post", F_DsGridSetPost, 4);
    // From here on, names that differ only in the operation share one template, and the constant
    // in angle brackets must match the verb in the name.
    Function_Add("ds_grid_add", F_DsGridCellOp<DS_GRID_ADD>, 4);
    Function_Add("ds_grid_multiply", F_DsGridCellOp<DS_GRID_MULTIPLY>, 4);
    Function_Add("ds_grid_set_region", F_DsGridRegionOp<DS_GRID_SET>, 6);
    Function_Add("ds_grid_add_region", F_DsGridRegionOp<DS_GRID_ADD>, 6);
    Function_Add("ds_grid_multiply_region", F_DsGridRegionOp<DS_GRID_MULTIPLY>, 6);
    Function_Add("ds_grid_set_disk", F_DsGridDiskOp<DS_GRID_SET>, 5);
    Function_Add("ds_grid_add_disk", F_DsGridDiskOp<DS_GRID_ADD>, 5);
    Function_Add("ds_grid_multiply_disk", F_DsGridDiskOp<DS_GRID_MULTIPLY>, 5);
    Function_Add("ds_grid_set_grid_region", F_DsGridGridRegionOp<DS_GRID_SET>, 8);
    Function_Add("ds_grid_add_grid_region", F_DsGridGridRegionOp<DS_GRID_ADD>, 8);
    Function_Add("ds_grid_multiply_grid_region", F_DsGridGridRegionOp<DS_GRID_MULTIPLY>, 8);
    Function_Add("ds_grid_get", F_DsGridGet, 3);
    InitDSGridQueryFunctions();
    Function_Add("ds_grid_shuffle", F_DsGridShuffle, 1);
    Function_Add("ds_grid_write", F_DsGridWrite, 1);
    Function_Add("ds_grid_read", F_DsGridRead, 2);
    Function_Add("ds_grid_sort", F_DsGridSort, 3);
}
