// Feeds arbitrary bytes, as the hexadecimal text form, to a grid's reader (in the mode the first
// byte picks), then writes the grid and runs rectangle, disk, grid-region, sort and query
// operations at coordinates the input picks; a text that lies about its size or its values must
// neither read past its data nor reach a cell outside the grid.

#include "Files/Code/GC_Collector.h"
#include "Files/Code/Code_Value.h"
#include "Files/Support/Support_Data_Structures_Grid.h"
#include "Fuzz_Input.h"
#include "Fuzz_Runner.h"
#include "Platform/MemoryManager.h"

#include <cstdint>
#include <string>

namespace {
int32_t Coordinate(const uint8_t* data, size_t size, size_t at)
{
    return at < size ? static_cast<int8_t>(data[at]) : 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The collection below reads the clock through the interpreter's services.
    InstallRunnerServices();
    if (size < 1 || size > (1u << 16))
        return 0;
    {
        const std::string text = HexTextAfterFirst(data, size);
        CDS_Grid grid(3, 3);
        grid.ReadFromString(text.c_str(), (data[0] & 1) != 0);
        char* written = nullptr;
        grid.WriteToString(&written);
        MemoryManager::Free(written);

        const int32_t x1 = Coordinate(data, size, 1);
        const int32_t y1 = Coordinate(data, size, 2);
        const int32_t x2 = Coordinate(data, size, 3);
        const int32_t y2 = Coordinate(data, size, 4);
        RValue result{};
        result.kind = KIND_UNDEFINED;
        RValue one{};
        one.val = 1;
        grid.GetMax(&result, x1, y1, x2, y2);
        grid.GetDiskMin(&result, x1 * 0.5, y1 * 0.5, x2 * 0.25);
        grid.ValueX(&result, x1, y1, x2, y2, one);
        grid.GetMean(&result, x2, y2, x1, y1);
        grid.RegionOp(DS_GRID_SET, x1, y1, x2, y2, one);
        grid.DiskOp(DS_GRID_SET, x2, y2, x1 * 0.5, one);
        grid.GridRegionOp(DS_GRID_SET, grid, x1, y1, x2, y2, y2, x1);
        grid.Sort(x1 & 3, (data[0] & 2) != 0 ? 1 : -1);
        grid.Resize(x1 & 15, y1 & 15);
        RValue_Free(&result);
    }
    // Arrays that lost their last reference (the grid is gone by now) wait for a collection, as in
    // a game.
    static uint32_t runs = 0;
    if (++runs % 512 == 0)
        GC_FullCollect();
    return 0;
}
