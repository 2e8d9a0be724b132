#include "Files/Background/Background_Main.h"

#include "Files/Background/Asset/Background_Class.h"
#include "Files/Background/Background_Textures.h"
#include "Files/GameFile/GameFile_Form.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/Support/LoadSave.h"

#include <cstdio>
#include <vector>

namespace {
BackgroundTable& s_table = Background_Table();
std::vector<CBackground*>& s_backgrounds = s_table.records;
std::vector<char*>& s_names = s_table.names;
} // namespace

void Background_DeleteAll()
{
    for (CBackground* background : s_backgrounds)
        delete background;
    s_backgrounds.clear();
    s_table.FreeNames();
}

bool Background_Load(const FormChunk& chunk)
{
    ByteReader r = chunk.Body();
    const uint32_t count = r.Count(4);
    if (!r.Ok()) {
        Form_LoadError("the background count does not fit the chunk of %u bytes", chunk.length);
        return false;
    }
    Background_DeleteAll();
    s_backgrounds.assign(count, nullptr);
    s_names.assign(count, nullptr);
    const ByteReader file = chunk.File();
    const bool withTileSets = Runner_IsNewerGame();
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = r.U32();
        if (offset == 0)
            continue;
        auto* background = new CBackground();
        const char* name = nullptr;
        if (!background->LoadFromChunk(file, offset, withTileSets, &name)) {
            delete background;
            return false;
        }
        s_table.Store(static_cast<int32_t>(i), background, BackgroundTable::CopyName(name));
    }
    return true;
}

void Background_InitTextures()
{
    for (CBackground* background : s_backgrounds)
        if (background != nullptr) {
            Background_CreateTexture(*background);
            Background_CreateOwnEntry(*background);
        }
}

void Background_Free()
{
    for (CBackground* background : s_backgrounds)
        if (background != nullptr)
            Background_FreeTexture(*background);
    Background_DeleteAll();
    s_table.FreeNamesAndMap();
}

int32_t Background_AddEmpty()
{
    const auto index = static_cast<int32_t>(s_backgrounds.size());
    char name[32];
    std::snprintf(name, sizeof name, "__newbackground%d", index);
    s_backgrounds.push_back(new CBackground());
    s_names.push_back(BackgroundTable::CopyName(name));
    s_table.Register(index);
    return index;
}

bool Background_Delete(int32_t index)
{
    if (!Background_Exists(index))
        return false;
    s_table.Store(index, nullptr, nullptr);
    return true;
}
