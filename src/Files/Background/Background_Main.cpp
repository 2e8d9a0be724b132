#include "Files/Background/Background_Main.h"

#include <memory>
#include <vector>

namespace {
std::vector<std::unique_ptr<CBackground>> s_backgrounds;
} // namespace

CBackground* Background_Data(int32_t index)
{
    return index >= 0 && static_cast<size_t>(index) < s_backgrounds.size()
               ? s_backgrounds[static_cast<size_t>(index)].get()
               : nullptr;
}

bool Background_Exists(int32_t index)
{
    return Background_Data(index) != nullptr;
}

int32_t Background_Add(CBackground* background)
{
    s_backgrounds.emplace_back(background);
    return static_cast<int32_t>(s_backgrounds.size() - 1);
}

void Background_Clear()
{
    s_backgrounds.clear();
}

void Background_InitTextures() {}
