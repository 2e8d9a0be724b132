// Feeds arbitrary bytes as a comma-separated file to load_csv's reader, then reads every cell of
// the grid it makes: a file may hold NULs, lone quotes and rows of any width, and nothing may
// be read past it.

#include "Files/Code/Code_Value.h"
#include "Files/Support/Support_CSV.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_Grid.h"
#include "Files/Support/Support_Data_Structures_Tables.h"
#include "Fuzz_SaveArea.h"

#include <cstdint>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    const std::filesystem::path path = FuzzSaveArea("zv_csv") / "input.csv";
    FuzzWriteFile(path, data, size);
    const int32_t id = CSV_Load("input.csv");
    int32_t count = 0;
    CDS_Grid** grids = GetDsGridArray(&count);
    if (id >= 0 && id < count && grids[id] != nullptr) {
        const CDS_Grid& grid = *grids[id];
        size_t characters = 0;
        for (int64_t cell = 0; cell < int64_t{grid.width} * grid.height; ++cell)
            if (RValue_Kind(grid.cells[cell]) == KIND_STRING)
                characters += std::string(grid.cells[cell].pRefString->m_pText).size();
        if (characters > size)
            __builtin_trap(); // the cells hold no more text than the file
    }
    DS_FreeAll();
    return 0;
}
