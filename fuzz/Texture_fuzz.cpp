// Fuzzes the texture chunks: a game file whose "TXTR", "TPAG", "TGIN" and "EMBI" chunks are loaded,
// then every page is put on a recording device with its mip levels (decoding its blob) and every
// texture-page entry is drawn through each entry routine. Nothing may read outside the data or the
// pages' texels, whatever the offsets, counts, sizes and entries say.

#include "Files/Base/Console.h"
#include "Files/GameFile/GameFile_Tables.h"
#include "Files/Graphics_API/Graphics_EmbeddedImage.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_TextureDraw.h"
#include "Files/Graphics_API/Graphics_TextureGroup.h"
#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"
#include "Files/Graphics_API/WinMetro/Graphics_MatrixM.h"
#include "Files/Graphics_API/WinMetro/TexturesM.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"
#include "Files/Runner/Runner_Chunks.h"
#include "Files/Runner/Runner_GameLoad.h"
#include "Fuzz_Input.h"
#include "Fuzz_Runner.h"
#include "support/RecordingDevice.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QuietStdout();
    InstallRunnerServices();
    if (size > UINT32_MAX)
        return 0;
    // Entries are rewritten in the copy.
    const std::unique_ptr<uint8_t[]> exact = ExactCopy(data, size);
    const auto length = static_cast<uint32_t>(size);

    host::RecordingDevice device(64, 64);
    GR_D3D_StartOnDevice(&device);
    GR_SetOrthoView(0, 0, 64, 64, 0);
    if (ProcessGameChunks(exact.get(), length)) {
        for (TexturePage* page = GR_D3D_FirstTexturePage(); page != nullptr; page = page->next)
            GR_D3D_EnsureTexture(page, true, 1);
        for (uint32_t i = 0; i < g_TexturePageEntries.count && i < 64; i++) {
            const uint32_t offset = g_TexturePageEntries.Get(i);
            if (offset == 0 || uint64_t{offset} + sizeof(TexturePageEntry) > size)
                continue;
            uint8_t* entry = exact.get() + offset;
            GR_Texture_DrawTPE(entry, 1, 2, 3, 4, 1.5f, -2, 0.3f, 0xFFFFFF, 0.5f);
            GR_Texture_DrawPartTPE(entry, 1, 1, 5, 5, 0, 0, 1, 1, 0, 0xFF, 1);
            GR_Texture_DrawGeneralTPE(entry, -2, 3, 7, 7, 10, 10, 2, 2, 1, 1, 2, 3, 4, 1);
            GR_Texture_DrawTiledTPE(entry, 0, 0, 5, 5, 1, 1, true, true, 0, 0, 64, 64, 0xFFFFFF, 1);
        }
        for (int32_t id = 0; id < GR_Texture_Count() && id < 64; id++)
            GR_Texture_DrawTiled(id, 0, 0, -3, 7, 1, 1, true, true, 0, 0, 64, 64, 0xFFFFFF, 1);
        GR_D3D_Flush();
        for (int32_t i = 0; i < TextureGroup_Count(); i++)
            (void)TextureGroup_FindByTexture(i);
        (void)EMBI_FindByName("pt_shape", true);
    }
    GR_Texture_FreeAll();
    FreeGameData();
    GR_D3D_StopDevice();
    return 0;
}
