#include "support/TestSprites.h"

#include "Files/Sprite/Sprite_Class.h"

CSprite* NewSquareSprite()
{
    auto* sprite = new CSprite();
    sprite->m_width = sprite->m_height = 16;
    sprite->m_bboxRight = sprite->m_bboxBottom = 15;
    return sprite;
}

int32_t AddSquareSprite()
{
    return Sprite_Add(NewSquareSprite());
}
