/*
 * Keeps one shared table of sprites addressed by index: adding appends a slot, look-ups give null
 * for an index outside it, and clearing drops the table until the next add builds a new one.
 */
#include "Files/Sprite/Sprite_Class.h"

#include "Files/Platform/cArray.h"

namespace {
cOwningArrayDelete<CSprite*>* s_pSprites = nullptr; // made on first use, freed by Sprite_Clear
} // namespace

CSprite* Sprite_Data(int32_t index)
{
    if (s_pSprites == nullptr || index < 0 || uint64_t(index) >= s_pSprites->Length())
        return nullptr;
    return (*s_pSprites)[uint64_t(index)];
}

bool Sprite_Exists(int32_t index)
{
    return Sprite_Data(index) != nullptr;
}

int32_t Sprite_CountLive()
{
    int32_t count = 0;
    if (s_pSprites != nullptr)
        for (uint64_t i = 0; i < s_pSprites->Length(); ++i)
            count += (*s_pSprites)[i] != nullptr ? 1 : 0;
    return count;
}

int32_t Sprite_Add(CSprite* sprite)
{
    if (s_pSprites == nullptr)
        s_pSprites = new cOwningArrayDelete<CSprite*>();
    // The old length becomes the new index, so the first sprite gets 0, also after a clear.
    const uint64_t index = s_pSprites->Length();
    s_pSprites->SetLength(index + 1);
    (*s_pSprites)[index] = sprite;
    return static_cast<int32_t>(index);
}

void Sprite_Clear()
{
    delete s_pSprites;
    s_pSprites = nullptr;
}
