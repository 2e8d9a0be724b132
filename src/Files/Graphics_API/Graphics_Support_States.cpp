/*
 * Collects state changes and sends on only those that differ from what was last sent. A setter
 * changes the wanted value and its dirty bit; FlushStates later sends the dirty ones and copies
 * them to the applied values. Render and sampler states share one flat index, so the stack can
 * save and restore them all in one pass. Popping only changes wanted values, so restored states
 * also wait for the next flush.
 */
#include "Files/Graphics_API/Graphics_Support_States.h"

#include "Files/Base/Console.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"
#include "Files/Graphics_API/WinMetro/Graphics_FunctionsM.h"

#include <bit>
#include <cstring>

namespace {

// States are stored as 32-bit words, so a float setting is kept as its bit pattern, not converted
// to an integer.
constexpr uint32_t FloatBits(float value)
{
    return std::bit_cast<uint32_t>(value);
}

// Defaults of render states 0..35 (state 0 keeps whatever it held) and of one sampler.
constexpr uint32_t RENDER_DEFAULTS[RS_RENDER_STATES] = {
    0, 0, 3, 2, 1, 0,  5, 6, 0, 4, 0, 5, 1,           0,           0, 0, 1, FloatBits(0.0f), FloatBits(1.0f),
    0, 0, 0, 0, 3, 15, 0, 1, 1, 1, 8, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 5, 6};
// In the order of the sampler indices in g_RenderStateKeys: mag filter, min filter, address u and
// v, mip filter, then the mip settings around the anisotropy limit at 8.
constexpr uint32_t SAMPLER_DEFAULTS[RS_SAMPLER_STATES] = {
    1, 1, 1, 1, 1, FloatBits(0.0f), FloatBits(16.0f), FloatBits(0.0f), 16, 2};

// Sampler 6, state 9 has flat index 105; 105 - 36 = 69, which is bit 5 of the third dirty word.
uint64_t DirtyBit(uint32_t index)
{
    return uint64_t{1} << (index < RS_RENDER_STATES ? index : (index - RS_RENDER_STATES) % 64);
}

// Word 0 holds the 36 render states; the 80 sampler states fill word 1 and the low 16 bits of word
// 2.
uint32_t DirtyWord(uint32_t index)
{
    return index < RS_RENDER_STATES ? 0 : 1 + (index - RS_RENDER_STATES) / 64;
}

// Sampler 2, state 3 gives 36 + 20 + 3 = 59. Nothing is checked here: a state of 10 or more would
// land in the next sampler's row, so the public methods test both numbers first.
uint32_t SamplerIndex(uint32_t sampler, uint32_t state)
{
    return RS_RENDER_STATES + sampler * RS_SAMPLER_STATES + state;
}

} // namespace

// The first 18 rows index render states, the last 10 index states within a sampler. The numbers
// overlap ("ztestenable" and "minfilter" are both 1), so a row's position tells which kind it is,
// and the two groups must stay apart and in this order.
const RenderStateKey g_RenderStateKeys[RS_RENDER_KEY_COUNT + RS_SAMPLER_KEY_COUNT] = {
    {"blendenable", 12, 0},    {"ztestenable", 1, 0},     {"zfunc", 9, 0},
    {"zwriteenable", 4, 0},    {"fogenable", 13, 0},      {"fogcolor", 15, 0},
    {"fogstart", 17, 1},       {"fogend", 18, 1},         {"cullmode", 8, 0},
    {"srcblend", 6, 0},        {"destblend", 7, 0},       {"srcblendalpha", 34, 0},
    {"destblendalpha", 35, 0}, {"sepalphaenable", 33, 0}, {"colorwriteenable", 24, 0},
    {"alphatestenable", 5, 0}, {"alphatestref", 10, 0},   {"alphatestfunc", 11, 0},
    {"magfilter", 0, 0},       {"minfilter", 1, 0},       {"mipfilter", 4, 0},
    {"addressu", 2, 0},        {"addressv", 3, 0},        {"mipmip", 5, 1},
    {"maxmip", 6, 1},          {"mipbias", 7, 1},         {"maxaniso", 8, 0},
    {"mipenable", 9, 0},
};

RenderStateManager g_RenderStateManager;

// The arrays are zeroed first because Init leaves state 0 and the stack alone.
RenderStateManager::RenderStateManager() : m_applied{}, m_current{}, m_stack{}, m_depth(0)
{
    Init();
}

void RenderStateManager::Init()
{
    // Both copies get the same defaults below, so a comparison would find nothing to send; setting
    // the bits by hand makes a flush after Init send all 116 states.
    m_dirty[0] = m_dirty[1] = m_dirty[2] = ~uint64_t{0};
    for (uint32_t k = 1; k < RS_RENDER_STATES; k++)
        m_applied[k] = m_current[k] = RENDER_DEFAULTS[k];
    for (uint32_t s = 0; s < RS_SAMPLERS; s++)
        for (uint32_t i = 0; i < RS_SAMPLER_STATES; i++)
            m_applied[SamplerIndex(s, i)] = m_current[SamplerIndex(s, i)] = SAMPLER_DEFAULTS[i];
    UpdateAnyDirty();
}

// Has to follow any run of SetState calls, since AnyDirty reads only this summary. Its value has
// no meaning beyond being zero or not.
void RenderStateManager::UpdateAnyDirty()
{
    m_anyDirty = m_dirty[0] | ((m_dirty[1] | m_dirty[2]) != 0 ? 1 : 0);
}

// Does no range check and leaves m_anyDirty to the caller, so that PopStates can change many
// states and sum up once.
void RenderStateManager::SetState(uint32_t index, uint32_t value)
{
    m_current[index] = value;
    uint64_t bit = DirtyBit(index);
    uint64_t& word = m_dirty[DirtyWord(index)];
    // Going back to the applied value clears the bit: with 1 applied, setting 0 and then 1 again
    // before a flush sends nothing.
    word = m_applied[index] != value ? (word | bit) : (word & ~bit);
}

uint32_t RenderStateManager::GetRenderState(uint32_t key) const
{
    return key < RS_RENDER_STATES ? m_current[key] : 0;
}

void RenderStateManager::SetRenderState(uint32_t key, uint32_t value)
{
    if (key >= RS_RENDER_STATES || m_current[key] == value)
        return;
    // A device made later starts from the default states: it is made before they change.
    GR_D3D_GetDevice();
    SetState(key, value);
    UpdateAnyDirty();
}

uint32_t RenderStateManager::GetSamplerState(uint32_t sampler, uint32_t state) const
{
    return sampler < RS_SAMPLERS && state < RS_SAMPLER_STATES ? m_current[SamplerIndex(sampler, state)] : 0;
}

uint32_t RenderStateManager::GetAppliedSamplerState(uint32_t sampler, uint32_t state) const
{
    return sampler < RS_SAMPLERS && state < RS_SAMPLER_STATES ? m_applied[SamplerIndex(sampler, state)] : 0;
}

void RenderStateManager::SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value)
{
    if (sampler >= RS_SAMPLERS || state >= RS_SAMPLER_STATES || m_current[SamplerIndex(sampler, state)] == value)
        return;
    GR_D3D_GetDevice();
    SetState(SamplerIndex(sampler, state), value);
    UpdateAnyDirty();
}

void RenderStateManager::FlushStates()
{
    if (m_dirty[0] != 0) {
        for (uint32_t k = 0; k < RS_RENDER_STATES; k++) {
            if ((m_dirty[0] >> k & 1) != 0) {
                GR_D3D_SetRenderState(static_cast<int32_t>(k), m_current[k]);
                m_applied[k] = m_current[k];
            }
        }
        // Clears the whole word, including bits 36 to 63, which Init and ApplyAllStates set
        // although they name no state. Left set, they would keep the manager looking dirty.
        m_dirty[0] = 0;
    }
    if ((m_dirty[1] | m_dirty[2]) != 0) {
        // j counts sampler states from 0 across all samplers: j = 25 is bit 25 of word 1 and
        // stands for sampler 2, state 5.
        for (uint32_t j = 0; j < RS_SAMPLERS * RS_SAMPLER_STATES; j++) {
            if ((m_dirty[1 + j / 64] >> (j % 64) & 1) != 0) {
                uint32_t index = RS_RENDER_STATES + j;
                GR_D3D_SetSamplerState(static_cast<int32_t>(j / RS_SAMPLER_STATES),
                                       static_cast<int32_t>(j % RS_SAMPLER_STATES), m_current[index]);
                m_applied[index] = m_current[index];
            }
        }
        m_dirty[1] = m_dirty[2] = 0;
    }
    m_anyDirty = 0;
}

void RenderStateManager::ApplyAllStates()
{
    // FlushStates looks at the bits and not at the applied values, so states that have not changed
    // are sent again too.
    m_dirty[0] = m_dirty[1] = m_dirty[2] = ~uint64_t{0};
    FlushStates();
}

// Saves the wanted values, including those not yet flushed. m_depth is the slot written next and
// stops at 31, which keeps the copy inside m_stack.
void RenderStateManager::PushStates()
{
    std::memcpy(m_stack[m_depth], m_current, sizeof(m_current));
    if (m_depth >= RS_STACK_DEPTH - 1)
        DebugConsole.Output("GPU state stack has run out of space\n");
    else
        m_depth++;
}

void RenderStateManager::PopStates()
{
    if (m_depth < 1)
        DebugConsole.Output("Attempting to drop below bottom of GPU state stack\n");
    else
        m_depth--;
    // Goes through SetState so that the dirty bits are worked out against the applied values; a
    // state restored to what the device already has is not sent.
    for (uint32_t i = 0; i < RS_TOTAL_STATES; i++)
        if (m_current[i] != m_stack[m_depth][i])
            SetState(i, m_stack[m_depth][i]);
    UpdateAnyDirty();
}

// Reads the newest saved level, m_depth - 1. The result 0 also stands for an empty stack or a key
// out of range.
uint32_t RenderStateManager::PeekPrevState(uint32_t key) const
{
    if (m_depth < 1) {
        DebugConsole.Output("RenderStateManager::PeekPrevState() - state stack is empty so nothing to read\n");
        return 0;
    }
    return key < RS_RENDER_STATES ? m_stack[m_depth - 1][key] : 0;
}

uint32_t RenderStateManager::PeekPrevSamplerState(uint32_t sampler, uint32_t state) const
{
    if (m_depth < 1) {
        DebugConsole.Output("RenderStateManager::PeekPrevSamplerState() - state stack is empty so nothing to read\n");
        return 0;
    }
    return sampler < RS_SAMPLERS && state < RS_SAMPLER_STATES ? m_stack[m_depth - 1][SamplerIndex(sampler, state)] : 0;
}

int32_t RenderStateManager::WriteStates(IBuffer* buffer) const
{
    for (uint32_t k = 1; k < RS_RENDER_STATES; k++)
        buffer->WriteNumber(BUFFER_U32, m_current[k]);
    return RS_RENDER_STATES - 1;
}

// Sets the alpha factors (34, 35) along with the colour factors (6, 7), so that none is left over
// from an earlier mode. The normal mode gives the same four values as the defaults.
void RenderStateManager::SetBlendMode(int32_t mode)
{
    uint32_t source = BLEND_SRC_ALPHA, destination = BLEND_INV_SRC_ALPHA;
    if (mode == BLEND_MODE_ADD)
        destination = BLEND_ONE;
    else if (mode == BLEND_MODE_MAX)
        destination = BLEND_INV_SRC_COLOUR;
    else if (mode == BLEND_MODE_SUBTRACT)
        source = BLEND_ZERO, destination = BLEND_INV_SRC_COLOUR;
    SetRenderState(6, source);
    SetRenderState(7, destination);
    SetRenderState(34, source);
    SetRenderState(35, destination);
}

void RenderStateManager::SetLighting(bool on)
{
    SetRenderState(21, on ? 1 : 0);
}

void RenderStateManager::SetAllSamplersFilter(bool linear)
{
    for (uint32_t s = 0; s < RS_SAMPLERS; s++) {
        SetSamplerState(s, 0, linear ? 1 : 0);
        SetSamplerState(s, 1, linear ? 1 : 0);
    }
}

// In states 2 and 3 the value 0 means repeat, the reverse of the flag passed in.
void RenderStateManager::SetAllSamplersRepeat(bool repeat)
{
    for (uint32_t s = 0; s < RS_SAMPLERS; s++) {
        SetSamplerState(s, 2, repeat ? 0 : 1);
        SetSamplerState(s, 3, repeat ? 0 : 1);
    }
}

// Judges by the magnifying filter of sampler 0 alone, and by the wanted value, which may not have
// been flushed yet.
bool GR_IsInterpolating()
{
    return g_RenderStateManager.GetSamplerState(0, 0) == 1;
}

bool GR_IsRepeating()
{
    return g_RenderStateManager.GetSamplerState(0, 2) == 0;
}
