/*
 * Answers sprite lookups by forwarding each call to one function-local static table, built on
 * first use; the existence test is a data lookup compared with null.
 */
#include "Files/Sprite/Asset/Sprite_Table.h"

SpriteTable& Sprite_Table()
{
    static SpriteTable table;
    return table;
}

int32_t Sprite_Number()
{
    return Sprite_Table().SlotCount();
}

int32_t Sprite_CountUsed()
{
    return Sprite_Table().CountUsed();
}

CSprite* Sprite_Data(int32_t index)
{
    return Sprite_Table().RecordAt(index);
}

bool Sprite_Exists(int32_t index)
{
    return Sprite_Data(index) != nullptr;
}

const char* Sprite_GetName(int32_t index)
{
    return Sprite_Table().NameOf(index);
}

int32_t Sprite_Find(const char* name)
{
    return Sprite_Table().IndexOf(name);
}
