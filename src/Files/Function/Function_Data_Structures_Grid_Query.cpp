// The ds_grid built-ins that read a rectangle or a disk: sums, means, extremes and searches.

#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Data_Structures_Family.h"
#include "Files/Support/Support_Data_Structures_Grid.h"
#include "Files/Support/Support_Data_Structures_Tables.h"

namespace {
using RectQuery = void (CDS_Grid::*)(RValue*, int32_t, int32_t, int32_t, int32_t) const;
using DiskQuery = void (CDS_Grid::*)(RValue*, double, double, double) const;
using RectSearch = void (CDS_Grid::*)(RValue*, int32_t, int32_t, int32_t, int32_t, const RValue&) const;
using DiskSearch = void (CDS_Grid::*)(RValue*, double, double, double, const RValue&) const;

// (id, x1, y1, x2, y2)
template <RectQuery Query> void F_Rect(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // A null from DsArgument skips the query, so a bad grid id leaves the result as the caller set
    // it. The corners are passed on in the order given, neither sorted nor clipped, so that work
    // falls to the query itself.
    if (const CDS_Grid* grid = DsArgument(DsGridTable(), args, 0))
        (grid->*Query)(result, KKGetInt32(args, 1), KKGetInt32(args, 2), KKGetInt32(args, 3), KKGetInt32(args, 4));
}

// (id, x, y, r)
template <DiskQuery Query> void F_Disk(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Centre and radius stay doubles: a radius of 2.5 reaches the query as 2.5, whereas the
    // rectangle forms reduce their corners to int32_t.
    if (const CDS_Grid* grid = DsArgument(DsGridTable(), args, 0))
        (grid->*Query)(result, KKGetReal(args, 1), KKGetReal(args, 2), KKGetReal(args, 3));
}

// (id, x1, y1, x2, y2, value)
template <RectSearch Search> void F_RectSearch(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The sought value goes by reference straight from args[5], with no conversion, so strings and
    // other kinds reach the search as they are.
    if (const CDS_Grid* grid = DsArgument(DsGridTable(), args, 0))
        (grid->*Search)(result, KKGetInt32(args, 1), KKGetInt32(args, 2), KKGetInt32(args, 3), KKGetInt32(args, 4),
                        args[5]);
}

// (id, x, y, r, value)
template <DiskSearch Search> void F_DiskSearch(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // A disk takes three numbers where a rectangle takes four, so the value sits at args[4] here.
    if (const CDS_Grid* grid = DsArgument(DsGridTable(), args, 0))
        (grid->*Search)(result, KKGetReal(args, 1), KKGetReal(args, 2), KKGetReal(args, 3), args[4]);
}
} // namespace

// The wrappers ignore the argument count they receive and index args directly, so the count given
// here must cover the highest index read.
void InitDSGridQueryFunctions()
{
    // Five covers the id and two corners, args[0] to args[4].
    Function_Add("ds_grid_get_sum", F_Rect<&CDS_Grid::GetSum>, 5);
    Function_Add("ds_grid_get_max", F_Rect<&CDS_Grid::GetMax>, 5);
    Function_Add("ds_grid_get_min", F_Rect<&CDS_Grid::GetMin>, 5);
    Function_Add("ds_grid_get_mean", F_Rect<&CDS_Grid::GetMean>, 5);
    // Four covers the id, the centre and the radius.
    Function_Add("ds_grid_get_disk_sum", F_Disk<&CDS_Grid::GetDiskSum>, 4);
    Function_Add("ds_grid_get_disk_max", F_Disk<&CDS_Grid::GetDiskMax>, 4);
    Function_Add("ds_grid_get_disk_min", F_Disk<&CDS_Grid::GetDiskMin>, 4);
    Function_Add("ds_grid_get_disk_mean", F_Disk<&CDS_Grid::GetDiskMean>, 4);
    // Six: the rectangle's five and the value at args[5].
    Function_Add("ds_grid_value_exists", F_RectSearch<&CDS_Grid::ValueExists>, 6);
    Function_Add("ds_grid_value_x", F_RectSearch<&CDS_Grid::ValueX>, 6);
    Function_Add("ds_grid_value_y", F_RectSearch<&CDS_Grid::ValueY>, 6);
    // Five: the disk's four and the value at args[4].
    Function_Add("ds_grid_value_disk_exists", F_DiskSearch<&CDS_Grid::ValueDiskExists>, 5);
    Function_Add("ds_grid_value_disk_x", F_DiskSearch<&CDS_Grid::ValueDiskX>, 5);
    Function_Add("ds_grid_value_disk_y", F_DiskSearch<&CDS_Grid::ValueDiskY>, 5);
}
