/*
 * Turns posed skeletons into batches of textured triangles, and bounding polygons into debug
 * lines. The entry points differ mainly in the record they pose: the owner's, a given instance's,
 * a temporary one built from the sprite, or a copy of another record. They choose animation and
 * skin where needed, pose, and only then pass the skeleton to CSkeletonSprite_DrawSkeleton or its
 * bounds to SkeletonBounds_DebugDraw. World vertices go through one shared scratch block, so they
 * last only until the next attachment is computed. Clipping state sits in the sprite's clipper,
 * which is created on first need and kept for later draws.
 */
#include "Files/Animation/SkeletonDraw.h"

#include "Files/Animation/Skeleton/AnimationState.h"
#include "Files/Animation/Skeleton/Atlas.h"
#include "Files/Animation/Skeleton/Skeleton.h"
#include "Files/Animation/Skeleton/SkeletonBounds.h"
#include "Files/Animation/Skeleton/SkeletonClipping.h"
#include "Files/Animation/SkeletonInstance.h"
#include "Files/Animation/SkeletonSprite.h"
#include "Files/Animation/SkeletonTintBlack.h"
#include "Files/Graphics_API/Graphics_Support_Colour.h"
#include "Files/Graphics_API/Graphics_Support_Primitives.h"
#include "Files/Graphics_API/Graphics_Support_States.h"
#include "Files/Graphics_API/Graphics_Support_Vertices.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/WinMetro/Graphics_MatrixM.h"
#include "Files/Graphics_API/WinMetro/ShaderM_Uniforms.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Support/Support_Bits.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

// While this is false, slots are drawn with whatever blend state is already set, and the drawing
// code neither saves nor restores it.
bool SkeletonBlendModesEnabled = false;

namespace {
constexpr uint32_t RS_SRC_BLEND = 6, RS_DEST_BLEND = 7, RS_SRC_BLEND_ALPHA = 34, RS_DEST_BLEND_ALPHA = 35;
constexpr uint32_t BLEND_ONE = 2, BLEND_INV_SRC_COLOUR = 4, BLEND_SRC_ALPHA = 5, BLEND_INV_SRC_ALPHA = 6,
                   BLEND_DEST_COLOUR = 9;
// Splits a region's four corners into two triangles that share the diagonal from corner 0 to
// corner 2.
const uint16_t kQuadTriangles[6] = {0, 1, 2, 2, 3, 0};

// World vertices of every draw: float pairs in a zero-filled block on a 128-byte boundary, grown to
// powers of two and never shrunk.
float* g_SkeletonScratch = nullptr;
// Capacity in float pairs, not in floats or bytes.
uint32_t g_SkeletonScratchPairs = 0;

} // namespace

// A request for 100 pairs allocates 128, which is 1024 bytes. Growing does not carry the old
// contents over, and it invalidates pointers returned earlier, so callers reserve first and then
// fill.
float* SkeletonScratch_Reserve(uint32_t pairs)
{
    if (g_SkeletonScratchPairs < pairs) {
        const uint32_t grown = NextPowerOfTwo(pairs);
        // The size is computed in 64 bits because a large pair count times 8 bytes would overflow
        // 32 bits. A grown size of 0 is treated as a failed allocation.
        void* block =
            grown != 0 ? MemoryManager::AlignedAlloc(uint64_t{grown} * 2 * sizeof(float), 128, __FILE__, __LINE__, true)
                       : nullptr;
        if (block == nullptr)
            return nullptr;
        // Freed only once the new block exists, so after a failure the old block and its capacity
        // remain usable.
        MemoryManager::Free(g_SkeletonScratch);
        g_SkeletonScratch = static_cast<float*>(block);
        g_SkeletonScratchPairs = grown;
    }
    return g_SkeletonScratch;
}

namespace {
// Picks the factors for a slot's blend mode. Premultiplied textures already carry alpha in their
// colour, so Normal and Additive then take the source at full strength instead of multiplying by
// alpha a second time.
void BlendFactors(skel::BlendMode mode, bool premultiplied, uint32_t& source, uint32_t& destination)
{
    switch (mode) {
    case skel::BlendMode::Normal:
        source = premultiplied ? BLEND_ONE : BLEND_SRC_ALPHA;
        destination = BLEND_INV_SRC_ALPHA;
        return;
    case skel::BlendMode::Additive:
        source = premultiplied ? BLEND_ONE : BLEND_SRC_ALPHA;
        destination = BLEND_ONE;
        return;
    case skel::BlendMode::Multiply:
        source = BLEND_DEST_COLOUR;
        destination = BLEND_INV_SRC_ALPHA;
        return;
    case skel::BlendMode::Screen:
        // Gives source + destination * (1 - source): 0.5 over 0.5 becomes 0.75, so the result
        // brightens without passing 1.
        source = BLEND_ONE;
        destination = BLEND_INV_SRC_COLOUR;
        return;
    }
    // Reached only by a value outside the four modes, which is blended like Normal without
    // premultiplied alpha.
    source = BLEND_SRC_ALPHA;
    destination = BLEND_INV_SRC_ALPHA;
}

// Cuts off the fraction and keeps the low 8 bits, so 127.5 gives 127. Larger values wrap and are
// not clamped: 256 gives 0. Going through a signed 64-bit integer keeps the conversion of small
// negative values defined.
uint32_t Byte(float value)
{
    return static_cast<uint32_t>(static_cast<int64_t>(value)) & 0xFF;
}

// A record built from the sprite's data for one call.
struct TemporaryRecord {
    explicit TemporaryRecord(const CSkeletonSprite* sprite) { CSkeletonInstance_Init(&record, sprite); }
    CSkeletonInstance record;
};

// Starts the animation (null: the first) on track 0 looping and sets the skin by name (null: the default).
void StartAnimationAndSkin(CSkeletonInstance& record, const char* animation, const char* skin)
{
    CSkeletonInstance_SetAnimation(&record, animation, true, nullptr);
    CSkeletonInstance_SetSkinByName(&record, skin);
}

} // namespace

// Draws the owner's record with the animation and skin it already has. Without an owner or a
// record it falls back to CSkeletonSprite_DrawAnimation, whose null instance leads to a temporary
// record.
void CSkeletonInstance_Draw(CSkeletonSprite* sprite, float frame, float x, float y, float xscale, float yscale,
                            float angle, uint32_t colour, float alpha)
{
    CInstance* owner = SkeletonOwnerInstance;
    auto* record = owner != nullptr ? static_cast<CSkeletonInstance*>(owner->GetSkeletonAnimation()) : nullptr;
    if (record == nullptr) {
        CSkeletonSprite_DrawAnimation(sprite, nullptr, nullptr, frame, x, y, xscale, yscale, angle, colour, alpha,
                                      nullptr);
        return;
    }
    skel::SetYDown(true);
    if (record->skeleton == nullptr)
        return;
    // Held until the end of the function, as the skeleton and the bounds are both read after the
    // pose.
    const SkeletonInUse inUse(record);
    const SkeletonHold<const CSkeletonSprite> spriteInUse(sprite); // drawn after the pose's events
    CSkeletonInstance_Pose(record, frame, x, y, xscale, yscale, angle, owner, nullptr);
    CSkeletonSprite_DrawSkeleton(sprite, *record->skeleton, colour, alpha);
    // Uses the bounds left by the pose above, so the lines match the skeleton just drawn.
    if (record->drawCollision)
        SkeletonBounds_DebugDraw(*record->bounds);
}

// Poses and draws with the named animation and skin. When the instance has its own record, these
// choices stay set on it after the draw; otherwise they go away with the temporary record.
void CSkeletonSprite_DrawAnimation(CSkeletonSprite* sprite, const char* animation, const char* skin, float frame,
                                   float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                                   float alpha, CInstance* instance)
{
    skel::SetYDown(true);
    auto* record = instance != nullptr ? static_cast<CSkeletonInstance*>(instance->GetSkeletonAnimation()) : nullptr;
    // Declared outside the branch so that a temporary record, built only when needed, lives until
    // the drawing is done.
    std::unique_ptr<TemporaryRecord> temporary;
    if (record == nullptr) {
        temporary = std::make_unique<TemporaryRecord>(sprite);
        record = &temporary->record;
    }
    const skel::Animation* before = record->animation;
    if (animation != nullptr) {
        // Sets the animation only when its name differs from the one on track 0, so drawing the
        // same animation again does not set it anew.
        if (std::string(animation) != CSkeletonInstance_GetAnimationName(record, 0))
            CSkeletonInstance_SetAnimation(record, animation, true, nullptr);
    } else {
        CSkeletonInstance_SetAnimation(record, nullptr, true, nullptr);
    }
    // A null skin selects the default each time, while a named one is set only if it is not
    // already in use.
    if (skin == nullptr)
        CSkeletonInstance_SetSkinByName(record, nullptr);
    else if (std::string(skin) != CSkeletonInstance_GetSkinName(record))
        CSkeletonInstance_SetSkinByName(record, skin);
    // Compares with the pointer taken before the selection, so the record is marked dirty ahead of
    // the pose only if the animation really changed.
    if (record->animation != before)
        record->dirty = true;
    CSkeletonInstance_Pose(record, frame, x, y, xscale, yscale, angle, nullptr, nullptr);
    if (record->skeleton != nullptr)
        CSkeletonSprite_DrawSkeleton(sprite, *record->skeleton, colour, alpha);
}

// Draws a temporary record at a time instead of a frame, converting the time into the nearest
// frame of the chosen animation.
void CSkeletonSprite_DrawAtTime(CSkeletonSprite* sprite, const char* animation, const char* skin, float time, float x,
                                float y, float xscale, float yscale, float angle, uint32_t colour, float alpha)
{
    skel::SetYDown(true);
    TemporaryRecord temporary(sprite);
    CSkeletonInstance& record = temporary.record;
    StartAnimationAndSkin(record, animation, skin);
    const float frames = CSkeletonInstance_GetFrameCount(&record, nullptr, 0);
    const float duration = record.animation != nullptr ? record.animation->duration : 0.0f;
    // With 60 frames over a duration of 2, a time of 0.51 gives 15.3 and rounds to frame 15. Times
    // past the end are not wrapped here: 3 gives frame 90. A missing animation or a zero duration
    // gives frame 0, which avoids dividing by zero.
    const float frame = duration > 0 ? std::floor(time / duration * frames + 0.5f) : 0.0f;
    CSkeletonInstance_Pose(&record, frame, x, y, xscale, yscale, angle, nullptr, nullptr);
    if (record.skeleton != nullptr)
        CSkeletonSprite_DrawSkeleton(sprite, *record.skeleton, colour, alpha);
}

// Draws source with another animation or skin without changing it, by working on a copy that lasts
// for this call. source must not be null, as its skeleton is read directly.
void CSkeletonSprite_DrawInstance(CSkeletonSprite* sprite, const CSkeletonInstance* source, const char* animation,
                                  const char* skin, float frame, float x, float y, float xscale, float yscale,
                                  float angle, uint32_t colour, float alpha)
{
    skel::SetYDown(true);
    CSkeletonInstance copy;
    CSkeletonInstance_CopyFrom(&copy, source);
    CSkeletonInstance_SetAnimation(&copy, animation, true, nullptr);
    CSkeletonInstance_ReleaseSkinObject(&copy);
    const skel::Skin* fallback = copy.skeletonData != nullptr ? copy.skeletonData->defaultSkin : nullptr;
    // The given skin wins, then the default skin of the data. If there is neither, the skin step
    // is skipped.
    const char* wanted = skin != nullptr ? skin : fallback != nullptr ? fallback->name.c_str() : nullptr;
    if (wanted != nullptr && copy.skeleton != nullptr && std::string(wanted) != CSkeletonInstance_GetSkinName(&copy)) {
        copy.skeleton->SetSkinByName(wanted);
        // Slots return to their setup pose after the switch so that they take their attachments
        // from the new skin; the pose below then applies the animation on top.
        copy.skeleton->SetSlotsToSetupPose();
    }
    CSkeletonInstance_Pose(&copy, frame, x, y, xscale, yscale, angle, nullptr, nullptr);
    // Carries the source's attachments over to the copy. This runs after the pose, because the
    // animation may set attachments itself and would otherwise replace them.
    if (source->skeleton != nullptr)
        for (const auto& slot : source->skeleton->slots) {
            const char* shown = slot->attachment != nullptr ? slot->attachment->name.c_str() : nullptr;
            if (!CSkeletonInstance_CanSetAttachment(&copy, slot->data.name.c_str(), shown))
                continue;
            skel::Slot* target = copy.skeleton->FindSlot(slot->data.name);
            if (target == nullptr)
                continue;
            // A slot that is empty in the source is emptied in the copy too, even if the animation
            // filled it.
            if (slot->attachment == nullptr) {
                target->attachment = nullptr;
                continue;
            }
            // Matches by name among the copy's own created attachments, so the slot points at an
            // object the copy holds and not at the source's. With several of the same name the
            // last one wins; with none the slot keeps what it has.
            for (const auto& made : copy.createdAttachments)
                if (made->name == slot->attachment->name)
                    target->attachment = made.get();
        }
    if (copy.skeleton != nullptr)
        CSkeletonSprite_DrawSkeleton(sprite, *copy.skeleton, colour, alpha);
}

// Draws only the bounding boxes, using a temporary record with the default skin. frameRate is
// handed on to the pose; the other draws pass null there.
void CSkeletonSprite_DrawCollision(CSkeletonSprite* sprite, const char* animation, float frame, float x, float y,
                                   float xscale, float yscale, float angle, const CSprite* frameRate)
{
    skel::SetYDown(true);
    TemporaryRecord temporary(sprite);
    CSkeletonInstance& record = temporary.record;
    StartAnimationAndSkin(record, animation, nullptr);
    CSkeletonInstance_Pose(&record, frame, x, y, xscale, yscale, angle, nullptr, frameRate);
    if (record.skeleton == nullptr)
        return;
    // Bones first, then bounds, then lines: each step reads what the one before it computed.
    record.skeleton->UpdateWorldTransform();
    record.bounds->Update(*record.skeleton, true);
    SkeletonBounds_DebugDraw(*record.bounds);
}

// Draws the slots back to front. The skeleton must already be posed, since only vertices are
// computed here. Slots without an attachment are skipped, and types that yield no triangles, such
// as bounding boxes, draw nothing.
void CSkeletonSprite_DrawSkeleton(CSkeletonSprite* sprite, const skel::Skeleton& skeleton, uint32_t colour, float alpha)
{
    // Keeps the caller's four blend states so that per-slot blending does not carry over into
    // later drawing.
    uint32_t saved[4] = {};
    const uint32_t blendKeys[4] = {RS_SRC_BLEND, RS_DEST_BLEND, RS_SRC_BLEND_ALPHA, RS_DEST_BLEND_ALPHA};
    if (SkeletonBlendModesEnabled)
        for (int i = 0; i < 4; ++i)
            saved[i] = g_RenderStateManager.GetRenderState(blendKeys[i]);
    // Red is the lowest byte and blue the third: 0x0080FF gives red 1, green about 0.5 and blue 0.
    // Opacity comes from alpha alone; the top byte of colour is ignored.
    const float r = static_cast<float>(colour & 0xFF) / 255.0f;
    const float g = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
    const float b = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
    const float depth = GR_GetDepth();
    SkeletonTintBlack_Begin();
    skel::SkeletonClipping* clipper = sprite->clipper.get();
    for (const skel::Slot* slot : skeleton.drawOrder) {
        const skel::Attachment* attachment = slot->attachment;
        if (attachment == nullptr)
            continue;
        if (SkeletonBlendModesEnabled) {
            uint32_t source = 0, destination = 0;
            BlendFactors(slot->data.blendMode, sprite->premultiplied, source, destination);
            g_RenderStateManager.SetRenderState(RS_SRC_BLEND, source);
            g_RenderStateManager.SetRenderState(RS_SRC_BLEND_ALPHA, source);
            g_RenderStateManager.SetRenderState(RS_DEST_BLEND, destination);
            g_RenderStateManager.SetRenderState(RS_DEST_BLEND_ALPHA, destination);
        }
        const float* positions = nullptr;
        const float* uvs = nullptr;
        const uint16_t* triangles = nullptr;
        int vertexFloats = 0, indexCount = 0;
        // Stays -1 when the attachment has no atlas region, and the texture check below then draws
        // nothing.
        int texture = -1;
        skel::Color tint;
        SkeletonTintBlack_Slot(*slot, r, g, b, alpha);
        switch (attachment->type) {
        case skel::AttachmentType::Region: {
            const auto& region = static_cast<const skel::RegionAttachment&>(*attachment);
            float* scratch = SkeletonScratch_Reserve(4);
            if (scratch == nullptr)
                break;
            region.ComputeWorldVertices(slot->bone, scratch, 0, 2);
            positions = scratch;
            uvs = region.uvs;
            triangles = kQuadTriangles;
            vertexFloats = 8;
            indexCount = 6;
            texture = region.region != nullptr ? region.region->page->rendererObject : -1;
            tint = region.color;
            break;
        }
        case skel::AttachmentType::Mesh: {
            const auto& mesh = static_cast<const skel::MeshAttachment&>(*attachment);
            // The length counts floats but is passed as pairs, so the block has at least twice the
            // room needed. A negative length is raised to 0 before the unsigned conversion, which
            // would turn it into a huge request.
            float* scratch = SkeletonScratch_Reserve(static_cast<uint32_t>(std::max(mesh.worldVerticesLength, 0)));
            if (scratch == nullptr)
                break;
            mesh.ComputeWorldVertices(*slot, 0, mesh.worldVerticesLength, scratch, 0, 2);
            positions = scratch;
            uvs = mesh.uvs.data();
            triangles = mesh.triangles.data();
            vertexFloats = mesh.worldVerticesLength;
            indexCount = static_cast<int>(mesh.triangles.size());
            texture = mesh.region != nullptr ? mesh.region->page->rendererObject : -1;
            tint = mesh.color;
            break;
        }
        case skel::AttachmentType::Clipping:
            if (clipper == nullptr) {
                sprite->clipper = std::make_unique<skel::SkeletonClipping>();
                clipper = sprite->clipper.get();
            }
            // Starts clipping for the slots that follow. The continue skips the end-of-slot step
            // below, so the clip stays active beyond its own slot.
            clipper->ClipStart(*slot, static_cast<const skel::ClippingAttachment&>(*attachment));
            continue;
        default:
            break;
        }
        // Multiplies the skeleton, slot, attachment and draw colours, then packs them with alpha
        // in the top byte and red in the lowest. With every factor 1 except an alpha of 0.5, the
        // result is 0x7FFFFFFF.
        const uint32_t vertexColour = Byte(skeleton.color.a * slot->color.a * tint.a * alpha * 255) << 24 |
                                      Byte(skeleton.color.b * slot->color.b * tint.b * b * 255) << 16 |
                                      Byte(skeleton.color.g * slot->color.g * tint.g * g * 255) << 8 |
                                      Byte(skeleton.color.r * slot->color.r * tint.r * r * 255);
        // Replaces the attachment's arrays with the clipped ones, which belong to the clipper and
        // hold until it clips again. The index count check keeps null arrays out; if everything is
        // cut away, the count becomes 0 and nothing is drawn.
        if (clipper != nullptr && clipper->IsClipping() && indexCount > 0) {
            clipper->ClipTriangles(positions, vertexFloats, triangles, indexCount, uvs, 2);
            positions = clipper->clippedVertices.data();
            uvs = clipper->clippedUVs.data();
            triangles = clipper->clippedTriangles.data();
            vertexFloats = static_cast<int>(clipper->clippedVertices.size());
            indexCount = static_cast<int>(clipper->clippedTriangles.size());
        }
        TexturePage* page = GR_Texture_Exists(texture) ? GR_Texture_GetTexture(texture) : nullptr;
        // Whole triangles, at most one batch's worth at a time.
        constexpr int kMostIndices = GR_D3D_GetMaxBatchVerts() / 3 * 3;
        // With a batch limit of 999 indices, 2001 are sent as 999, 999 and 3. A missing texture
        // page skips the loop but still reaches the clip handling below.
        for (int first = 0; vertexFloats >= 2 && page != nullptr && first < indexCount; first += kMostIndices) {
            const int count = std::min(kMostIndices, indexCount - first);
            auto* out = reinterpret_cast<TexturedVertex*>(
                GR_D3D_AllocVerts(PR_TRIANGLELIST, page, sizeof(TexturedVertex), count));
            for (int i = 0; out != nullptr && i < count; ++i) {
                // Vertices are written out per index, so corners shared between triangles are
                // repeated. Doubling the index gives the offset of its x, y or u, v pair.
                const int v = triangles[first + i] * 2;
                out[i] = {uvs[v], uvs[v + 1], vertexColour, positions[v], positions[v + 1], depth};
            }
        }
        // Called after the slot is drawn, so the slot on which a clip ends is still clipped
        // itself.
        if (clipper != nullptr)
            clipper->ClipEnd(*slot);
    }
    // Ends a clip that is still open after the last slot; the clipper stays with the sprite and
    // would otherwise carry it into the next draw.
    if (clipper != nullptr)
        clipper->ClipEnd();
    if (SkeletonBlendModesEnabled)
        for (int i = 0; i < 4; ++i)
            g_RenderStateManager.SetRenderState(blendKeys[i], saved[i]);
}

// The engine's line has no texture coordinates, which a user shader may take as an input (its draw
// would then fail), so under one the line is a textured line list on the blank texture.
void SkeletonDebug_DrawLine(float x1, float y1, float x2, float y2)
{
    if (Shader_Current() == nullptr) {
        GR_Draw_Line(x1, y1, x2, y2);
        return;
    }
    TexturedVertex* v = AllocTexturedVertices(PR_LINELIST, 2);
    if (v == nullptr)
        return;
    const uint32_t colour = GR_GetColour();
    const float z = GR_GetDepth();
    // Both ends sample the same texture point, so the line has one even colour.
    v[0] = {0, 0, colour, x1, y1, z};
    v[1] = {0, 0, colour, x2, y2, z};
}

// Outlines the overall rectangle and then every polygon. It reads the bounds as they are, so
// callers bring them up to date first.
void SkeletonBounds_DebugDraw(const skel::SkeletonBounds& bounds)
{
    SkeletonDebug_DrawLine(bounds.minX, bounds.minY, bounds.minX, bounds.maxY);
    SkeletonDebug_DrawLine(bounds.minX, bounds.maxY, bounds.maxX, bounds.maxY);
    SkeletonDebug_DrawLine(bounds.maxX, bounds.maxY, bounds.maxX, bounds.minY);
    SkeletonDebug_DrawLine(bounds.maxX, bounds.minY, bounds.minX, bounds.minY);
    for (const std::vector<float>& polygon : bounds.polygons) {
        const size_t n = polygon.size();
        for (size_t i = 0; i + 1 < n; i += 2) {
            // Joins the last vertex to the first: with 8 floats, i = 6 gives next = 0.
            const size_t next = (i + 2) % n;
            SkeletonDebug_DrawLine(polygon[i], polygon[i + 1], polygon[next], polygon[next + 1]);
        }
    }
}
