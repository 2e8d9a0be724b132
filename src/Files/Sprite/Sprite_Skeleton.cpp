// Skeleton sprites: the skeleton is made from the stored block once textures can be made.

#include "Files/Base/Console.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_SkeletonHooks.h"

#include <string>

SpriteSkeletonHooks g_SpriteSkeletonHooks;

void CSprite::CreateSkeleton()
{
    if (m_skeletonSprite != nullptr || m_skeleton == nullptr || m_skeleton->version >= 4 ||
        g_SpriteSkeletonHooks.loadBlock == nullptr)
        return;
    std::string error;
    m_skeletonSprite = g_SpriteSkeletonHooks.loadBlock(*m_skeleton, error);
    if (m_skeletonSprite != nullptr)
        return;
    const std::string bar(77, '!');
    OutputConsole.Output("%s\n%s\nSpine Error Detected: %s - %s\n%s\n%s\n", bar.c_str(), bar.c_str(),
                         m_name != nullptr ? m_name : "", error.c_str(), bar.c_str(), bar.c_str());
}
