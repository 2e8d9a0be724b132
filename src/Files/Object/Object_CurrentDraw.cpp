/*
 * Holds the pointer to the instance being drawn and gathers a sprite's drawing values from an
 * instance, with the frame taken through GetImageIndex.
 */
#include "Files/Object/Object_CurrentDraw.h"

#include "Files/Object/Object_Instance.h"
#include "Files/Sprite/Asset/Sprite_Class.h"

CInstance* g_CurrentDrawInstance = nullptr;

SpriteInstancePose Instance_DrawPose(CInstance* instance)
{
    return {instance->GetImageIndex(), instance->m_x,          instance->m_y,          instance->m_imageXScale,
            instance->m_imageYScale,   instance->m_imageAngle, instance->m_imageBlend, instance->m_imageAlpha};
}
