// Skeleton sprites: the skeleton is made from the stored block once textures can be made.

#include "Files/Base/Console.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_SkeletonHooks.h"
#include "Files/Sprite/Sprite_Textures.h"

#include <cstring>
#include <string>

// Gives sprites their skeletons through the hook table that start-up fills, either from the
// skeletal block stored in the sprite or from a JSON file named at run time. Both ways end in
// m_skeletonSprite, which stays as it was when loading fails.
SpriteSkeletonHooks g_SpriteSkeletonHooks;

void Sprite_CreateSkeleton(CSprite& sprite, const char* name)
{
    // An existing skeleton is kept, so repeated calls are harmless; blocks of version 4 or above
    // are passed over without the error banner.
    if (sprite.m_skeletonSprite != nullptr || sprite.m_skeleton == nullptr || sprite.m_skeleton->version >= 4 ||
        g_SpriteSkeletonHooks.loadBlock == nullptr)
        return;
    std::string error;
    sprite.m_skeletonSprite = g_SpriteSkeletonHooks.loadBlock(*sprite.m_skeleton, error);
    if (sprite.m_skeletonSprite != nullptr)
        return;
    const std::string bar(77, '!');
    OutputConsole.Output("%s\n%s\nSpine Error Detected: %s - %s\n%s\n%s\n", bar.c_str(), bar.c_str(),
                         name != nullptr            ? name
                         : sprite.m_name != nullptr ? sprite.m_name
                                                    : "",
                         error.c_str(), bar.c_str(), bar.c_str());
}

bool CSprite::LoadSkeletonFile(const char* name)
{
    const size_t length = name != nullptr ? std::strlen(name) : 0;
    // The suffix test is case-sensitive: "a.json" passes, "a.JSON" does not.
    if (length < 5 || std::strcmp(name + length - 5, ".json") != 0 || g_SpriteSkeletonHooks.loadFile == nullptr)
        return false;
    CSkeletonSprite* skeleton = g_SpriteSkeletonHooks.loadFile(name);
    if (skeleton == nullptr)
        return false;
    // The old skeleton is released only after the new one has loaded, so a failed load leaves the
    // sprite unchanged.
    if (m_skeletonSprite != nullptr && g_SpriteSkeletonHooks.free != nullptr)
        g_SpriteSkeletonHooks.free(m_skeletonSprite);
    m_skeletonSprite = skeleton;
    m_numFrames = SPRITE_SKELETON_FRAMES;
    m_type = SPRITE_TYPE_SKELETON;
    return true;
}
