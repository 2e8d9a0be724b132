#pragma once
// The render-state manager: the numbered render and sampler states the whole graphics side speaks,
// the values wanted now and those last sent to the device with one dirty bit per state, and the
// 32-deep GPU state stack. Changes reach the device when the vertex batcher flushes.

#include <cstdint>

class IBuffer;

constexpr uint32_t RS_RENDER_STATES = 36;
constexpr uint32_t RS_SAMPLERS = 8;
constexpr uint32_t RS_SAMPLER_STATES = 10;
constexpr uint32_t RS_TOTAL_STATES = RS_RENDER_STATES + RS_SAMPLERS * RS_SAMPLER_STATES;
constexpr uint32_t RS_STACK_DEPTH = 32;

// The blend modes of gpu_set_blendmode; any other number draws as the normal mode.
enum GpuBlendMode : int32_t {
    BLEND_MODE_NORMAL = 0,
    BLEND_MODE_ADD = 1,
    BLEND_MODE_MAX = 2,
    BLEND_MODE_SUBTRACT = 3,
};
// The blend factors of the source and destination blend states (gpu_set_blendmode_ext).
enum GpuBlendFactor : uint32_t {
    BLEND_ZERO = 1,
    BLEND_ONE = 2,
    BLEND_SRC_COLOUR = 3,
    BLEND_INV_SRC_COLOUR = 4,
    BLEND_SRC_ALPHA = 5,
    BLEND_INV_SRC_ALPHA = 6,
    BLEND_DEST_ALPHA = 7,
    BLEND_INV_DEST_ALPHA = 8,
    BLEND_DEST_COLOUR = 9,
    BLEND_INV_DEST_COLOUR = 10,
    BLEND_SRC_ALPHA_SAT = 11,
};

// One row of the key-name table of gpu_get_state and gpu_set_state; kind 0 integer, 1 float.
struct RenderStateKey {
    const char* name;
    uint32_t index;
    uint32_t kind;
};
constexpr uint32_t RS_RENDER_KEY_COUNT = 18;
constexpr uint32_t RS_SAMPLER_KEY_COUNT = 10;
extern const RenderStateKey g_RenderStateKeys[RS_RENDER_KEY_COUNT + RS_SAMPLER_KEY_COUNT];

class RenderStateManager {
public:
    RenderStateManager();

    void Init();
    uint32_t GetRenderState(uint32_t key) const;
    void SetRenderState(uint32_t key, uint32_t value);
    uint32_t GetSamplerState(uint32_t sampler, uint32_t state) const;
    uint32_t GetAppliedSamplerState(uint32_t sampler, uint32_t state) const;
    void SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value);
    // Sends what is dirty to the device-side setters, in ascending key order.
    void FlushStates();
    // Marks everything dirty and sends it all.
    void ApplyAllStates();
    bool AnyDirty() const { return m_anyDirty != 0; }

    void PushStates();
    void PopStates();
    uint32_t PeekPrevState(uint32_t key) const;
    uint32_t PeekPrevSamplerState(uint32_t sampler, uint32_t state) const;
    uint32_t StackDepth() const { return m_depth; }
    // Writes render states 1..35 as 4-byte values; returns 35.
    int32_t WriteStates(IBuffer* buffer) const;

    // Blend modes: 1 add, 2 max, 3 subtract, anything else normal.
    void SetBlendMode(int32_t mode);
    void SetLighting(bool on);
    void SetAllSamplersFilter(bool linear);
    void SetAllSamplersRepeat(bool repeat);

private:
    void SetState(uint32_t index, uint32_t value);
    void UpdateAnyDirty();

    uint64_t m_dirty[3];
    uint32_t m_applied[RS_TOTAL_STATES];
    uint32_t m_current[RS_TOTAL_STATES];
    uint64_t m_anyDirty;
    uint32_t m_stack[RS_STACK_DEPTH][RS_TOTAL_STATES];
    uint32_t m_depth;
};

extern RenderStateManager g_RenderStateManager;

// Sampler 0 filters linearly / repeats.
bool GR_IsInterpolating();
bool GR_IsRepeating();
