#include "Files/Background/Background_Main.h"

#include "Files/Background/Asset/Background_Class.h"
#include "Files/Background/Background_Textures.h"
#include "Files/GameFile/GameFile_Form.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/Support/LoadSave.h"
#include "Platform/MemoryManager.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {
std::vector<CBackground*>& s_backgrounds = Background_Table().records;
std::vector<char*>& s_names = Background_Table().names;

char* CopyName(const char* name)
{
    const size_t length = std::strlen(name);
    auto* copy = static_cast<char*>(MemoryManager::Alloc(length + 1, __FILE__, __LINE__, true));
    std::memcpy(copy, name, length);
    return copy;
}

void Store(size_t at, CBackground* background, char* name)
{
    MemoryManager::Free(s_names[at]);
    delete s_backgrounds[at];
    s_backgrounds[at] = background;
    s_names[at] = name;
}
} // namespace

void Background_DeleteAll()
{
    for (size_t i = 0; i < s_backgrounds.size(); ++i)
        Store(i, nullptr, nullptr);
    s_backgrounds.clear();
    s_names.clear();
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
        Store(i, background, CopyName(name));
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
}

int32_t Background_AddEmpty()
{
    const auto index = static_cast<int32_t>(s_backgrounds.size());
    char name[32];
    std::snprintf(name, sizeof name, "__newbackground%d", index);
    s_backgrounds.push_back(new CBackground());
    s_names.push_back(CopyName(name));
    return index;
}

bool Background_Delete(int32_t index)
{
    if (!Background_Exists(index))
        return false;
    Store(static_cast<size_t>(index), nullptr, nullptr);
    return true;
}
