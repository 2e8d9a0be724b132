#pragma once
// What room drawing needs of the particle systems, which sit above drawing: start-up fills the
// entries (Runner_InstallServices). A null entry draws no particles.

#include <cstdint>

struct ParticleDrawHooks {
    // A layer's particle-system element.
    void (*drawElement)(int32_t systemId) = nullptr;
    // Rooms without layers: the systems at a depth, the largest depth and the next one below, where
    // -1e9 means none.
    void (*drawAtDepth)(float depth) = nullptr;
    float (*maxDrawDepth)() = nullptr;
    float (*nextDrawDepthBelow)(float depth) = nullptr;

    bool operator==(const ParticleDrawHooks&) const = default;
};

extern ParticleDrawHooks g_ParticleDrawHooks;
