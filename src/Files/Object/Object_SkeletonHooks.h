#pragma once
// What instances need of skeletal animation, which lives above them: start-up installs the entries
// (Runner_InstallServices). An instance's skeleton is an opaque pointer here.

#include <cstdint>

class CInstance;

struct InstanceSkeletonHooks {
    // A new skeleton for the instance's sprite; null when the sprite is not a loaded skeleton.
    void* (*create)(CInstance* instance) = nullptr;
    void (*destroy)(void* skeleton) = nullptr;
    // A new skeleton like the source's.
    void* (*copy)(const void* skeleton) = nullptr;
    // Whether the skeleton was made from the skeleton data the instance's sprite holds now (false
    // once that sprite was deleted or replaced).
    bool (*current)(CInstance* instance, const void* skeleton) = nullptr;
    // The box of the instance's bounding-box attachments at its frame and placement; false when it
    // has none.
    bool (*boundingBox)(CInstance* instance, float box[4]) = nullptr;
    // Shape tests against the bounding boxes of a skeleton instance.
    bool (*point)(CInstance* instance, float x, float y) = nullptr;
    bool (*line)(CInstance* instance, float x1, float y1, float x2, float y2) = nullptr;
    bool (*rectangle)(CInstance* instance, float x1, float y1, float x2, float y2) = nullptr;
    bool (*ellipse)(CInstance* instance, float x1, float y1, float x2, float y2) = nullptr;
    // Two instances of which at least one is a skeleton instance.
    bool (*instances)(CInstance* a, CInstance* b) = nullptr;

    bool operator==(const InstanceSkeletonHooks&) const = default;
};
extern InstanceSkeletonHooks g_InstanceSkeletonHooks;

// Frees the instance's skeleton, if any; the next use makes a new one.
void Instance_DropSkeleton(CInstance* instance);
// Frees the instance's skeleton when the data it was made from is gone.
void Instance_DropStaleSkeleton(CInstance* instance);
