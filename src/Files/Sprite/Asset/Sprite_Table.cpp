#include "Files/Sprite/Asset/Sprite_Table.h"

namespace {
const char kUndefinedName[] = "<undefined>";
} // namespace

SpriteTable& Sprite_Table()
{
    static SpriteTable table;
    return table;
}

int32_t Sprite_Number()
{
    return static_cast<int32_t>(Sprite_Table().records.size());
}

int32_t Sprite_CountUsed()
{
    int32_t used = 0;
    for (const CSprite* sprite : Sprite_Table().records)
        used += sprite != nullptr ? 1 : 0;
    return used;
}

CSprite* Sprite_Data(int32_t index)
{
    const std::vector<CSprite*>& records = Sprite_Table().records;
    if (index < 0 || static_cast<size_t>(index) >= records.size())
        return nullptr;
    return records[static_cast<size_t>(index)];
}

bool Sprite_Exists(int32_t index)
{
    return Sprite_Data(index) != nullptr;
}

const char* Sprite_GetName(int32_t index)
{
    if (Sprite_Data(index) == nullptr)
        return kUndefinedName;
    const char* name = Sprite_Table().names[static_cast<size_t>(index)];
    return name != nullptr ? name : kUndefinedName;
}

int32_t Sprite_Find(const char* name)
{
    const CHashMap<const char*, int32_t>* map = Sprite_Table().nameMap;
    if (name == nullptr || map == nullptr)
        return -1;
    const auto* element = map->Find(name);
    return element != nullptr ? element->value : -1;
}
