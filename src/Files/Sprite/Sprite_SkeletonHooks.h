#pragma once
// What sprites need of skeletal animation, which lives above them: start-up installs the entries
// (Runner_InstallServices). Without them skeleton sprites load no skeleton and draw nothing.

#include <cstdint>
#include <string>

class CSkeletonSprite;
class CSprite;
struct SkeletonSpriteData;

struct SpriteSkeletonHooks {
    // The skeleton of a skeletal block; null, with the reason in error, when it does not load.
    CSkeletonSprite* (*loadBlock)(const SkeletonSpriteData& block, std::string& error) = nullptr;
    // The skeleton of an atlas and JSON file pair beside the path; null when it does not load.
    CSkeletonSprite* (*loadFile)(const char* path) = nullptr;
    void (*free)(CSkeletonSprite* skeleton) = nullptr;
    // Draws the sprite's skeleton at a sub-image (that of the instance being drawn, when it has one).
    void (*draw)(CSprite* sprite, float subImage, float x, float y, float xscale, float yscale, float angle,
                 uint32_t colour, float alpha) = nullptr;

    bool operator==(const SpriteSkeletonHooks&) const = default;
};
extern SpriteSkeletonHooks g_SpriteSkeletonHooks;
