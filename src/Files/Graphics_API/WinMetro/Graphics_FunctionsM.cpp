/*
 * Keeps the fixed-function style state of the device and carries out clears, copies and pixel
 * transfers. The state setters write into g_DeviceState and mark what they touched in
 * g_StateObjectCache.dirty, leaving the device itself for later. Operations that reach the device
 * at once flush the vertex batcher first, so that earlier drawing keeps its order. The viewport is
 * remembered here because clears and page copies depend on whether it covers the whole target.
 */
#include "Files/Graphics_API/WinMetro/Graphics_FunctionsM.h"

#include "Files/GameFile/GameFile_Version.h"
#include "Files/Graphics_API/Graphics_Support_States.h"
#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"
#include "Files/Graphics_API/WinMetro/Graphics_MatrixM.h"
#include "Files/Graphics_API/WinMetro/RenderTargetsM.h"
#include "Files/Graphics_API/WinMetro/ShaderM_Uniforms.h"
#include "Files/Graphics_API/WinMetro/StateManagerM.h"
#include "Files/Graphics_API/WinMetro/TexturesM.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"
#include "Host/Gpu/GpuDevice.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <memory>

namespace {

// The single saved copy, so saves do not nest. DrawClear uses it too: a state saved before a clear
// of part of the target is overwritten by it.
DeviceStateBlock g_SavedDeviceState;
// x, y, width and height as last given to GR_D3D_SetViewport.
int32_t g_Viewport[4] = {};
uint32_t g_ClearCount = 0;
uint32_t g_LastClearColour = 0;

struct ClippedRect {
    int32_t x0, y0, w, h; // the part inside the texture
    int32_t outX, outY;   // where it lands in the caller's rectangle
};

// Read-backs and writes reach no further than the largest texture: a rectangle beyond that in size
// or offset is refused before anything is allocated for it.
constexpr int32_t kLargestRectangle = 16384;

// The part of (x, y, w, h) inside a width x height image; false when nothing is left.
bool Clip(int32_t x, int32_t y, int32_t w, int32_t h, int32_t width, int32_t height, ClippedRect& out)
{
    if (w > kLargestRectangle || h > kLargestRectangle || x < -kLargestRectangle || y < -kLargestRectangle)
        return false;
    // Reading 10 texels from x = -3 in an image 5 wide gives x0 = 0, w = min(10 - 3, 5) = 5 and
    // outX = 3. The bounds tested above keep these sums and negations from overflowing.
    out.x0 = std::max(x, 0);
    out.y0 = std::max(y, 0);
    out.w = std::min(w + std::min(x, 0), width - out.x0);
    out.h = std::min(h + std::min(y, 0), height - out.y0);
    out.outX = std::max(-x, 0);
    out.outY = std::max(-y, 0);
    return out.w >= 1 && out.h >= 1 && w > 0 && h > 0;
}

// Returns a new[] block of w * h texels that the caller must delete[], or null when the rectangle
// misses the image or the read fails. Texels outside the image are zero. The read callback gets
// the clipped rectangle and fills rows that are packed without gaps.
uint8_t* ReadPixels(int32_t width, int32_t height, int32_t x, int32_t y, int32_t w, int32_t h,
                    const std::function<bool(const ClippedRect&, uint8_t*)>& read)
{
    ClippedRect clip;
    if (!Clip(x, y, w, h, width, height, clip))
        return nullptr;
    // A block of its own is needed because the rows read are clip.w texels long, while the
    // caller's rows are w long.
    auto region = std::make_unique<uint8_t[]>(static_cast<size_t>(clip.w) * clip.h * 4);
    if (!read(clip, region.get()))
        return nullptr;
    auto* out = new uint8_t[static_cast<size_t>(w) * h * 4]();
    // Each row is moved to its place in the larger rectangle. With outX = 3 it starts 12 bytes
    // into the caller's row.
    for (int32_t row = 0; row < clip.h; row++)
        std::memcpy(out + (static_cast<size_t>(row + clip.outY) * w + clip.outX) * 4,
                    region.get() + static_cast<size_t>(row) * clip.w * 4, static_cast<size_t>(clip.w) * 4);
    return out;
}

// Unpacks 0xBBGGRR into red, green, blue from 0 to 1 and alpha 1.
void UnpackColour(uint32_t colour, float out[4])
{
    // The top byte is ignored: 0xFF0000FF gives red 1, green and blue 0, and alpha 1.
    out[0] = static_cast<float>(colour & 0xFF) / 255.0f;
    out[1] = static_cast<float>(colour >> 8 & 0xFF) / 255.0f;
    out[2] = static_cast<float>(colour >> 16 & 0xFF) / 255.0f;
    out[3] = 1.0f;
}

// The light to change; vertices already batched are drawn with the lights they were given.
DeviceLight* ChangeLight(int32_t index)
{
    // There are eight lights. Null for any other index makes the public setters ignore the call.
    if (index < 0 || index > 7)
        return nullptr;
    // A device made later starts with the default lights.
    GR_D3D_GetDevice();
    GR_D3D_Flush();
    g_StateObjectCache.dirty |= STATE_DIRTY_LIGHTS;
    return &g_DeviceState.lights[index];
}

// One quad over the whole viewport in the clear colour and depth, through the batcher.
void DrawClearQuad(uint32_t colour, float depth)
{
    struct ClearVertex {
        float x, y, z;
        uint32_t colour;
    };
    // The corners span -1 to 1, which covers the viewport only while all three matrices are the
    // identity, as DrawClear sets them. Their order makes two triangles of one strip.
    const ClearVertex corners[4] = {
        {-1, -1, depth, colour}, {-1, 1, depth, colour}, {1, -1, depth, colour}, {1, 1, depth, colour}};
    std::memcpy(GR_D3D_AllocVerts(PR_TRIANGLESTRIP, nullptr, 16, 4), corners, sizeof(corners));
    // Drawn at once, because the caller changes targets and puts the state back right afterwards.
    GR_D3D_Flush();
}

// Clears only the viewport by drawing over it with the built-in colour program: the game's shader
// is put aside, since it would colour the quad. The built-in program writes one output, so with
// several colour targets bound each is bound alone in turn; the depth target is drawn to once, with
// the target that owns it.
void DrawClear(uint32_t colour, float depth, int32_t flags)
{
    Matrix saved[3], identity;
    Matrix::SetIdentity(identity);
    for (int32_t slot = 0; slot < 3; slot++) {
        GR_D3D_GetMatrix(slot, saved[slot]);
        GR_D3D_SetMatrixAndInvalidate(slot, identity);
    }
    // Saved before the changes below and restored at the end. No other save may come between the
    // two, as there is only one copy.
    GR_D3D_SaveDeviceState();
    DeviceStateBlock& s = g_DeviceState;
    s.cullMode = 0;
    s.alphaTestEnable = false;
    s.blendEnable = false;
    // Flag 1 clears colour and flag 2 clears depth. A depth-only clear still draws the quad, but
    // with no colour channel writable.
    s.colourWriteMask = (flags & 1) != 0 ? 15 : 0;
    s.depthEnable = (flags & 2) != 0;
    s.depthFunc = 8;
    // Depth is written only while depth testing is on, so both follow the same flag.
    s.depthWrite = (flags & 2) != 0;
    g_StateObjectCache.dirty |= 0x3FFE;
    // The pending and the current shader can differ, so both are remembered. Only an applied
    // shader has to be taken off before the quad is drawn.
    CShader* const pendingShader = Shader_Pending();
    CShader* const userShader = Shader_Current();
    if (userShader != nullptr) {
        Shader_SetPending(nullptr);
        Shader_Apply();
    }
    // A copy, so the loop below walks the targets bound at the start, whatever binding them one by
    // one does to the entry.
    const RenderTargetEntry targets = GR_D3D_GetRenderTargets();
    int32_t bound = 0;
    for (const TexturePage* page : targets.colour)
        bound += page != nullptr;
    if (bound < 2) {
        DrawClearQuad(colour, depth);
    } else {
        for (TexturePage* page : targets.colour) {
            if (page == nullptr)
                continue;
            const bool ownsDepth = page == targets.depth && (flags & 2) != 0;
            s.depthEnable = s.depthWrite = ownsDepth;
            g_StateObjectCache.dirty |= STATE_DIRTY_DEPTHSTENCIL;
            // A page that cannot be bound alone is passed over, and the others are still cleared.
            if (GR_D3D_BindRenderTargetAlone(page))
                DrawClearQuad(colour, depth);
        }
        // Puts the full set of targets back after the loop has bound them singly.
        GR_D3D_ApplyRenderTargets();
    }
    for (int32_t slot = 0; slot < 3; slot++)
        GR_D3D_SetMatrixAndInvalidate(slot, saved[slot]);
    GR_D3D_RestoreDeviceState();
    if (userShader != nullptr) {
        // Applying makes the game's shader current again. The pending one is set back only
        // afterwards, since it may be another shader, or none, that has not been applied yet.
        Shader_SetPending(userShader);
        Shader_Apply();
        Shader_SetPending(pendingShader);
    }
}

} // namespace

// Sets what the light is but not whether it is on: the enabled flag is left to GR_D3D_EnableLight.
void GR_D3D_SetDirectionalLight(int32_t index, float x, float y, float z, uint32_t colour)
{
    if (DeviceLight* light = ChangeLight(index)) {
        light->point = false;
        light->x = x, light->y = y, light->z = z, light->range = 0.0f;
        UnpackColour(colour, light->colour);
    }
}

void GR_D3D_SetPointLight(int32_t index, float x, float y, float z, float range, uint32_t colour)
{
    if (DeviceLight* light = ChangeLight(index)) {
        light->point = true;
        light->x = x, light->y = y, light->z = z, light->range = range;
        UnpackColour(colour, light->colour);
    }
}

void GR_D3D_EnableLight(int32_t index, bool on)
{
    if (DeviceLight* light = ChangeLight(index))
        light->enabled = on;
}

void GR_D3D_SetAmbientLight(uint32_t colour)
{
    // The device is fetched before the colour is stored, as starting one resets state. The flush
    // then draws batched vertices under the old ambient colour.
    GR_D3D_GetDevice();
    GR_D3D_Flush();
    UnpackColour(colour, g_DeviceState.ambient);
    g_StateObjectCache.dirty |= STATE_DIRTY_LIGHTS;
}

// Stores one state under its numeric key and marks the group it belongs to; keys without a case
// are ignored. Unlike the light setters it does not flush, so the caller decides when batched
// vertices are drawn.
void GR_D3D_SetRenderState(int32_t key, uint32_t value)
{
    DeviceStateBlock& s = g_DeviceState;
    uint32_t& dirty = g_StateObjectCache.dirty;
    switch (key) {
    case 1:
        s.depthEnable = value != 0;
        // For older games this key switches depth writing along with depth testing. There a
        // separate choice through key 4 lasts only until the next key 1.
        if (!Runner_IsNewerGame())
            s.depthWrite = value != 0;
        dirty |= STATE_DIRTY_DEPTHSTENCIL;
        break;
    case 2:
        s.fillMode = value, dirty |= STATE_DIRTY_RASTERIZER;
        break;
    case 4:
        s.depthWrite = value != 0, dirty |= STATE_DIRTY_DEPTHSTENCIL;
        break;
    case 5:
        s.alphaTestEnable = value != 0, dirty |= STATE_DIRTY_PIXEL_CONSTANTS;
        break;
    case 6:
        s.srcColour = value, dirty |= STATE_DIRTY_BLEND;
        break;
    case 7:
        s.dstColour = value, dirty |= STATE_DIRTY_BLEND;
        break;
    case 8:
        s.cullMode = value, dirty |= STATE_DIRTY_RASTERIZER;
        break;
    case 9:
        s.depthFunc = value, dirty |= STATE_DIRTY_DEPTHSTENCIL;
        break;
    case 10:
        s.alphaTestRef = value, dirty |= STATE_DIRTY_PIXEL_CONSTANTS;
        break;
    case 12:
        s.blendEnable = value != 0, dirty |= STATE_DIRTY_BLEND;
        break;
    case 13:
        // Fog is marked for both shader stages, whereas its colour concerns only the pixel
        // constants and its range only the vertex constants.
        s.fogEnable = value != 0, dirty |= STATE_DIRTY_PIXEL_CONSTANTS | STATE_DIRTY_VERTEX_CONSTANTS;
        break;
    case 15:
        s.fogColour = value, dirty |= STATE_DIRTY_PIXEL_CONSTANTS;
        break;
    case 17:
        // The value carries the bits of a float, not a whole number: 0x3F800000 means 1.0.
        s.fogStart = std::bit_cast<float>(value), dirty |= STATE_DIRTY_VERTEX_CONSTANTS;
        break;
    case 18:
        s.fogEnd = std::bit_cast<float>(value), dirty |= STATE_DIRTY_VERTEX_CONSTANTS;
        break;
    case 21:
        s.lightingEnable = value != 0, dirty |= STATE_DIRTY_VERTEX_CONSTANTS;
        break;
    case 24:
        s.colourWriteMask = value, dirty |= STATE_DIRTY_BLEND;
        break;
    case 25:
        s.stencilEnable = value != 0, dirty |= STATE_DIRTY_DEPTHSTENCIL;
        break;
    case 26:
        s.stencilFail = value, dirty |= STATE_DIRTY_DEPTHSTENCIL;
        break;
    case 27:
        s.stencilDepthFail = value, dirty |= STATE_DIRTY_DEPTHSTENCIL;
        break;
    case 28:
        s.stencilPass = value, dirty |= STATE_DIRTY_DEPTHSTENCIL;
        break;
    case 29:
        s.stencilFunc = value, dirty |= STATE_DIRTY_DEPTHSTENCIL;
        break;
    case 30:
        s.stencilRef = value, dirty |= STATE_DIRTY_DEPTHSTENCIL;
        break;
    case 31:
        s.stencilReadMask = value, dirty |= STATE_DIRTY_DEPTHSTENCIL;
        break;
    case 32:
        s.stencilWriteMask = value, dirty |= STATE_DIRTY_DEPTHSTENCIL;
        break;
    case 34:
        s.srcAlpha = value, dirty |= STATE_DIRTY_BLEND;
        break;
    case 35:
        s.dstAlpha = value, dirty |= STATE_DIRTY_BLEND;
        break;
    default:
        break;
    }
}

void GR_D3D_SetSamplerState(int32_t stage, int32_t field, uint32_t value)
{
    // Eight stages with nine fields each; anything outside is ignored. This check also makes the
    // default case below stand for field 8 alone.
    if (stage < 0 || stage > 7 || field < 0 || field > 8)
        return;
    DeviceSamplerState& sampler = g_DeviceState.samplers[stage];
    switch (field) {
    case 0:
        sampler.magFilter = value;
        break;
    case 1:
        sampler.minFilter = value;
        break;
    case 2:
        sampler.addressU = value;
        break;
    case 3:
        sampler.addressV = value;
        break;
    case 4:
        sampler.mipFilter = value;
        break;
    case 5:
        // The mip limits and the bias arrive as float bits, like the fog range.
        sampler.minMip = std::bit_cast<float>(value);
        break;
    case 6:
        sampler.maxMip = std::bit_cast<float>(value);
        break;
    case 7:
        sampler.mipBias = std::bit_cast<float>(value);
        break;
    default:
        sampler.maxAniso = value;
        break;
    }
    // Each stage has its own bit, so stage 3 marks STATE_DIRTY_SAMPLER0 << 3. With no texture
    // bound the value is stored without marking anything.
    if (GR_D3D_GetBoundTexture(stage) != nullptr)
        g_StateObjectCache.dirty |= STATE_DIRTY_SAMPLER0 << stage;
}

void GR_D3D_SaveDeviceState()
{
    g_SavedDeviceState = g_DeviceState;
}

void GR_D3D_RestoreDeviceState()
{
    g_DeviceState = g_SavedDeviceState;
    // Any field may differ from the copy just put back, so bits 1 to 13 are marked together
    // instead of comparing fields.
    g_StateObjectCache.dirty |= 0x3FFE;
}

void GR_D3D_ResetDeviceState()
{
    // Only the fields listed here get a default. Others, such as stencil, fog and the lights, keep
    // their values.
    DeviceStateBlock& s = g_DeviceState;
    g_StateObjectCache.dirty |= 0x3FFE;
    s.srcColour = s.srcAlpha = 2;
    s.dstColour = s.dstAlpha = 1;
    s.cullMode = 0;
    s.blendEnable = false;
    s.depthEnable = true;
    s.lightingEnable = true;
    s.fillMode = 3;
}

void GR_D3D_SetViewport(int32_t x, int32_t y, int32_t w, int32_t h)
{
    // Fetched first because starting a device sets the viewport itself, and would overwrite the
    // values stored below if it happened later.
    host::GpuDevice* device = GR_D3D_GetDevice();
    // Batched vertices belong to the old viewport. The new one is remembered even when there is no
    // device to give it to.
    GR_D3D_Flush();
    g_Viewport[0] = x, g_Viewport[1] = y, g_Viewport[2] = w, g_Viewport[3] = h;
    if (device != nullptr)
        device->SetViewport(x, y, w, h);
}

void GR_D3D_Clear(uint32_t colour, float depth, int32_t, int32_t flags)
{
    host::GpuDevice* device = GR_D3D_GetDevice();
    if (device == nullptr || (flags & 3) == 0)
        return;
    // Drawing batched before the clear has to land before it, or it would show up on the cleared
    // target.
    GR_D3D_Flush();
    int32_t width = 0, height = 0;
    GR_D3D_GetRenderTargetSize(&width, &height);
    // The device's clear covers the whole target, so it serves only when the viewport does as
    // well. A smaller viewport is cleared by drawing, which stays inside it.
    if (g_Viewport[0] == 0 && g_Viewport[1] == 0 && g_Viewport[2] == width && g_Viewport[3] == height) {
        if ((flags & 1) != 0) {
            g_LastClearColour = colour;
            // Here alpha comes from the top byte, unlike in UnpackColour: 0x80FF0000 clears to
            // blue 1 with alpha 128 / 255, about 0.5.
            const float rgba[4] = {
                static_cast<float>(colour & 0xFF) / 255.0f, static_cast<float>(colour >> 8 & 0xFF) / 255.0f,
                static_cast<float>(colour >> 16 & 0xFF) / 255.0f, static_cast<float>(colour >> 24) / 255.0f};
            device->ClearColour(rgba);
        }
        if ((flags & 2) != 0)
            device->ClearDepthStencil(1.0f, 0);
    } else {
        DrawClear(colour, depth, flags);
    }
    g_ClearCount++;
}

// Copies a page straight to the back buffer when that can stand in for drawing it. False means
// nothing was copied, or that the device did not do it, and the caller has to draw the page
// instead.
bool GR_D3D_CopyPageToBackBuffer(const TexturePage* page, int32_t x, int32_t y, int32_t w, int32_t h, bool filtered)
{
    host::GpuDevice* device = GR_D3D_GetDevice();
    // A plain copy runs no shader and writes all four channels, so a pending shader or a masked
    // channel rules it out. Blending and the other states are not tested here.
    if (device == nullptr || page == nullptr || page->deviceTexture == nullptr || Shader_Pending() != nullptr ||
        (g_DeviceState.colourWriteMask & 15) != 15)
        return false;
    // Any bound colour target means that drawing does not go to the back buffer, so the copy would
    // land in the wrong place.
    const RenderTargetEntry& targets = GR_D3D_GetRenderTargets();
    for (const TexturePage* target : targets.colour)
        if (target != nullptr)
            return false;
    const auto width = static_cast<int32_t>(device->BackBufferWidth());
    const auto height = static_cast<int32_t>(device->BackBufferHeight());
    if (g_Viewport[0] != 0 || g_Viewport[1] != 0 || g_Viewport[2] != width || g_Viewport[3] != height)
        return false;
    // Earlier drawing, to the page or to the back buffer, must be finished before the copy.
    GR_D3D_Flush();
    return device->CopyRenderTarget(page->deviceTexture->texture, 0, x, y, w, h, filtered);
}

uint8_t* GR_D3D_ReadTexturePixels(TexturePage* texture, int32_t x, int32_t y, int32_t w, int32_t h)
{
    host::GpuDevice* device = GR_D3D_GetDevice();
    if (device == nullptr || texture == nullptr)
        return nullptr;
    // Batched vertices may still be meant for this very page, so they are drawn before its texels
    // are read.
    GR_D3D_Flush();
    GR_D3D_EnsureTexture(texture, true, -1);
    // Looked up after GR_D3D_EnsureTexture, which may have put the page on the device. A page that
    // still has no device texture gives null.
    const DeviceTexture* onDevice = texture->deviceTexture;
    if (onDevice == nullptr)
        return nullptr;
    return ReadPixels(onDevice->width, onDevice->height, x, y, w, h, [&](const ClippedRect& clip, uint8_t* out) {
        return device->ReadTexture(onDevice->texture, clip.x0, clip.y0, clip.w, clip.h, out);
    });
}

// The block returned belongs to the caller, as with GR_D3D_ReadTexturePixels, and is null without
// a device.
uint8_t* GR_D3D_ReadScreenPixels(int32_t x, int32_t y, int32_t w, int32_t h)
{
    host::GpuDevice* device = GR_D3D_GetDevice();
    if (device == nullptr)
        return nullptr;
    GR_D3D_Flush();
    // What is drawn to now: the page in target slot 0, else the back buffer.
    if (TexturePage* target = GR_D3D_GetRenderTargets().colour[0])
        return GR_D3D_ReadTexturePixels(target, x, y, w, h);
    return ReadPixels(static_cast<int32_t>(device->BackBufferWidth()), static_cast<int32_t>(device->BackBufferHeight()),
                      x, y, w, h, [&](const ClippedRect& clip, uint8_t* out) {
                          return device->ReadBackBuffer(clip.x0, clip.y0, clip.w, clip.h, out);
                      });
}

void GR_D3D_WriteTexturePixels(const uint8_t* pixels, TexturePage* texture, int32_t x, int32_t y, int32_t w, int32_t h)
{
    host::GpuDevice* device = GR_D3D_GetDevice();
    if (device == nullptr || texture == nullptr || pixels == nullptr)
        return;
    // Quads already batched with this page must show its old texels, so they are drawn before the
    // write.
    GR_D3D_Flush();
    GR_D3D_EnsureTexture(texture, true, -1);
    const DeviceTexture* onDevice = texture->deviceTexture;
    ClippedRect clip;
    if (onDevice == nullptr || !Clip(x, y, w, h, onDevice->width, onDevice->height, clip))
        return;
    // Skips the source texels that fall outside the texture: with x = -3 the first three of each
    // row. The row pitch passed on stays w * 4, since the caller's rows keep their full length
    // even when fewer texels are written.
    const uint8_t* first = pixels + (static_cast<size_t>(clip.outY) * w + clip.outX) * 4;
    device->WriteTexture(onDevice->texture, clip.x0, clip.y0, clip.w, clip.h, first, static_cast<uint32_t>(w) * 4);
}

void GR_ResetRenderStates()
{
    // During start-up g_Device is already set, so this returns it and does not start another.
    if (GR_D3D_GetDevice() == nullptr)
        return;
    GR_D3D_ResetDeviceState();
    // Key 12 is blending, which the reset just above turned off. It goes through the manager so
    // that the manager knows of it as well.
    g_RenderStateManager.SetRenderState(12, 1);
    GR_D3D_SetTexture(0, nullptr);
    g_RenderStateManager.SetAllSamplersFilter(g_DisplayInterpolate);
    // Whatever is still batched is drawn before all the states are applied.
    GR_D3D_Flush();
    g_RenderStateManager.ApplyAllStates();
}
