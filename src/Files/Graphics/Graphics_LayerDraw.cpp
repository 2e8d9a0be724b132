/*
 * Draws the current room from back to front and runs draw-type events over its instances. With
 * layers, Draw_RoomLayers goes from the deepest layer forward, wraps each visible one in
 * Layer_Begin and Layer_End, and sends its elements to the drawing code for their type. Without
 * layers, Draw_RoomWithoutLayers draws backgrounds, then tiles, instances and particle systems
 * merged by depth, then foregrounds. The two event passes set the view bounds first and share
 * ForEachEventInstance, which chooses between the active list, a single-instance shortcut and the
 * full layer walk.
 */
#include "Files/Graphics/Graphics_LayerDraw.h"

#include "Files/Background/Asset/Background_Class.h"
#include "Files/Background/Background_Draw.h"
#include "Files/Background/Background_Main.h"
#include "Files/Graphics/Graphics_LayerBegin.h"
#include "Files/Graphics/Graphics_ParticleHooks.h"
#include "Files/Graphics/Graphics_SequenceDraw.h"
#include "Files/Graphics/Graphics_TilemapDraw.h"
#include "Files/Graphics/Win32/Graphics_WindowM.h"
#include "Files/Graphics_API/Graphics_Support_Colour.h"
#include "Files/Graphics_API/Graphics_Support_States.h"
#include "Files/Graphics_API/Graphics_Support_Vertices.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_CurrentDraw.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Current.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_Draw.h"
#include "Files/Sprite/Sprite_Main.h"

#include <algorithm>

namespace {
// Holds the skip flags and the visible flag together, so one comparison with INSTANCE_VISIBLE
// demands that visible is set and that the skip flags are all clear.
constexpr uint32_t kDrawableMask = INSTANCE_SKIP_MASK | INSTANCE_VISIBLE;
constexpr uint32_t kCullMode = 8;
constexpr uint32_t kFog = 13;
// Both bits must be set for the layer walk to leave an instance to its sequence; one alone does
// not hold it back.
constexpr uint32_t kDrawnBySequence = INSTANCE_SEQUENCE_DRAWN | INSTANCE_DRAWN_BY_SEQUENCE;

bool HasEvent(const CInstance* instance, int32_t type, int32_t number)
{
    return Object_HasEvent(instance->m_pObject, type, number);
}

void UseViewBounds(const ViewAreaBounds& view)
{
    GR_SetViewAreaBounds(view);
    GR_InvalidateWorldViewBounds();
}

bool HasLayers(CRoom* room)
{
    return room != nullptr && CLayerManager::LayerCount(room) > 0;
}

// The layer list runs from the smallest depth up; drawing goes from the deepest layer back.
CLayer* DeepestLayer(const CRoom* room)
{
    return room->m_pLayers != nullptr ? room->m_pLayers->m_Layers.m_pLast : nullptr;
}

void SetLayerDepth(const CLayer* layer)
{
    // A forced depth replaces the layer's own for the drawing depth alone; the order in which
    // layers are walked stays the same.
    GR_SetDepth(CLayerManager::IsDepthForced() ? CLayerManager::GetForcedDepth() : static_cast<float>(layer->m_depth));
}

bool TileVisible(const ViewAreaBounds& view, float x, float y, float width, float height)
{
    // A negative scale makes the width or height negative, so the corners are sorted before the
    // test. A tile at x 100 with width -32 covers 68 to 100. Tiles that just touch the view's edge
    // count as visible.
    const float x1 = x + width, y1 = y + height;
    return std::min(x, x1) <= view.right && std::min(y, y1) <= view.bottom && std::max(x, x1) >= view.left &&
           std::max(y, y1) >= view.top;
}

void DrawLayerTile(const ViewAreaBounds& view, const CLayer* layer, int32_t index, float x, float y, int32_t left,
                   int32_t top, int32_t width, int32_t height, float xscale, float yscale, uint32_t blend, float alpha)
{
    CSprite* sprite = Sprite_Data(index);
    if (sprite == nullptr ||
        !TileVisible(view, x, y, static_cast<float>(width) * xscale, static_cast<float>(height) * yscale))
        return;
    Sprite_DrawPart(*sprite, 0, static_cast<float>(left), static_cast<float>(top), static_cast<float>(width),
                    static_cast<float>(height), layer->m_xoffset + x, layer->m_yoffset + y, xscale, yscale, blend,
                    alpha);
}

void DrawTileList(const ViewAreaBounds& view, const CLayer* layer, const CLayerTileListElement* list)
{
    // Tiles are stored in blocks of 32 slots, and bit i of m_used says whether slot i holds a
    // tile. With m_used equal to 5, slots 0 and 2 are looked at and the other thirty are passed
    // over.
    for (const CLayerTileBlock* block = list->m_tiles.m_pFirst; block != nullptr; block = block->m_pNext)
        for (int32_t i = 0; i < 32; ++i) {
            const RoomTile& tile = block->tiles[i];
            if ((block->m_used & (1u << i)) == 0 || !tile.visible)
                continue;
            DrawLayerTile(view, layer, tile.background, tile.x, tile.y, tile.left, tile.top, tile.width, tile.height,
                          tile.xscale, tile.yscale, tile.blend, tile.alpha);
        }
}

// A background without a sprite: the whole target in its colour and alpha, whatever the view.
void FillBackgroundColour(const CBackGM* background)
{
    // With all three matrices set to identity, the corners from -1 to 1 are already in clip space
    // and cover the whole target. The old matrices and render states are kept so that the elements
    // drawn next see the view unchanged.
    Matrix world, view, projection, identity;
    GR_D3D_GetMatrix(MATRIX_WORLD, world);
    GR_D3D_GetMatrix(MATRIX_VIEW, view);
    GR_D3D_GetMatrix(MATRIX_PROJECTION, projection);
    Matrix::SetIdentity(identity);
    GR_D3D_SetMatrices(&identity, &identity, &identity);
    g_RenderStateManager.PushStates();
    g_RenderStateManager.SetRenderState(kCullMode, 0);
    g_RenderStateManager.SetRenderState(kFog, 0);
    // Clamping comes before the cast so that an alpha outside 0 to 1 cannot spill out of the top
    // byte. Alpha 0.5 gives 127.5, truncated to 127, which lands as 0x7F above the 24 bits of
    // colour.
    const float alpha = std::clamp(background->alpha * 255.0f, 0.0f, 255.0f);
    const uint32_t colour = (background->blend & 0xFFFFFFu) | static_cast<uint32_t>(alpha) << 24;
    if (ColourVertex* v = AllocColourVertices(PR_TRIANGLESTRIP, 4)) {
        v[0] = {-1, -1, 1, colour};
        v[1] = {-1, 1, 1, colour};
        v[2] = {1, -1, 1, colour};
        v[3] = {1, 1, 1, colour};
    }
    // The quad is only queued until this flush. Restoring the matrices and states first would draw
    // it with the room's transform, culling and fog.
    GR_D3D_Flush();
    GR_D3D_SetMatrices(&world, &view, &projection);
    g_RenderStateManager.PopStates();
}

// A background element: its sprite tiled or stretched over the room from the layer's offset, or
// without a sprite a fill of its colour.
void DrawLayerBackground(const ViewAreaBounds& view, const CLayer* layer, const CLayerBackgroundElement* element)
{
    const CBackGM* background = element->m_pBackground;
    if (background == nullptr || !background->visible)
        return;
    CSprite* sprite = Sprite_Data(background->index);
    if (sprite == nullptr) {
        FillBackgroundColour(background);
        return;
    }
    float xscale = background->xscale, yscale = background->yscale;
    // Stretching replaces the background's own scale with one that makes the sprite exactly as
    // large as the room: a 320 wide sprite in a 1280 wide room gets 4. Without a current room the
    // element's own scale stays.
    if (background->stretch && Run_CurrentRoom != nullptr) {
        xscale = static_cast<float>(Run_CurrentRoom->m_width) / static_cast<float>(sprite->m_width);
        yscale = static_cast<float>(Run_CurrentRoom->m_height) / static_cast<float>(sprite->m_height);
    }
    // Tiling starts from the sprite's top-left corner, so its origin is zeroed for the call. The
    // sprite data is shared with other users of the same sprite, which is why the origin must be
    // put back straight after.
    const int32_t xOrigin = sprite->m_xOrigin, yOrigin = sprite->m_yOrigin;
    sprite->m_xOrigin = 0;
    sprite->m_yOrigin = 0;
    Sprite_DrawTiled(*sprite, static_cast<int32_t>(background->imageIndex), layer->m_xoffset, layer->m_yoffset, xscale,
                     yscale, background->htiled, background->vtiled, view.left, view.top, view.right - view.left,
                     view.bottom - view.top, background->blend, background->alpha);
    sprite->m_xOrigin = xOrigin;
    sprite->m_yOrigin = yOrigin;
}

void DrawElement(const ViewAreaBounds& view, const CLayer* layer, CLayerElementBase* element)
{
    switch (element->m_type) {
    case LAYER_ELEMENT_BACKGROUND:
        DrawLayerBackground(view, layer, static_cast<CLayerBackgroundElement*>(element));
        break;
    case LAYER_ELEMENT_OLD_TILES:
        DrawTileList(view, layer, static_cast<CLayerTileListElement*>(element));
        break;
    case LAYER_ELEMENT_SPRITE: {
        const auto* sprite = static_cast<CLayerSpriteElement*>(element);
        if (CSprite* data = Sprite_Data(sprite->m_spriteIndex))
            Sprite_Draw(*data, sprite->m_imageIndex, layer->m_xoffset + sprite->m_x, layer->m_yoffset + sprite->m_y,
                        sprite->m_imageScaleX, sprite->m_imageScaleY, sprite->m_imageAngle, sprite->m_imageBlend,
                        sprite->m_imageAlpha);
        break;
    }
    case LAYER_ELEMENT_TILE: {
        const auto* tile = static_cast<CLayerTileElement*>(element);
        if (tile->m_visible)
            DrawLayerTile(view, layer, tile->m_index, tile->m_x, tile->m_y, tile->m_xo, tile->m_yo, tile->m_w,
                          tile->m_h, tile->m_xscale, tile->m_yscale, tile->m_blend, tile->m_alpha);
        break;
    }
    case LAYER_ELEMENT_TILEMAP:
        Draw_Tilemap(view, layer, static_cast<CLayerTilemapElement*>(element), 0, 0, 0);
        break;
    case LAYER_ELEMENT_SEQUENCE:
        Draw_LayerSequence(view, layer, static_cast<CLayerSequenceElement*>(element));
        break;
    case LAYER_ELEMENT_PARTICLES:
        // The particle code is reached through a hook, and without one the element draws nothing.
        if (g_ParticleDrawHooks.drawElement != nullptr)
            g_ParticleDrawHooks.drawElement(static_cast<CLayerParticleElement*>(element)->m_systemID);
        break;
    default:
        break;
    }
}

// The instance elements at the head of the layer's list, up to its first deactivated instance.
template <typename Visit> void ForEachLayerInstance(const CLayer* layer, Visit visit)
{
    for (CLayerElementBase* element = layer->m_elements.m_pFirst;
         element != nullptr && element->m_type == LAYER_ELEMENT_INSTANCE; element = element->m_pNext) {
        CInstance* instance = static_cast<CLayerInstanceElement*>(element)->m_pInstance;
        if (instance == nullptr)
            continue;
        if ((instance->m_instanceFlags & INSTANCE_DEACTIVATED) != 0)
            return;
        visit(instance);
    }
}

constexpr uint32_t kGoneMask = INSTANCE_DESTROYED | INSTANCE_DESTROY_DEFERRED;

// When a single object has the event and holds a single live instance, only that instance's layer
// runs, so a lone event instance costs no walk over every layer. Answers false when the full walk
// is needed; tried only until the layer-script instance exists.
template <typename Run> bool RunSingleInstance(CRoom* room, int32_t type, int32_t number, bool setDepth, const Run& run)
{
    const ObjectEventList* list = Object_GetEventList(type, number);
    const int32_t count = list != nullptr ? list->count : 0;
    // Objects without a live first instance are passed over, and the first one that has one
    // decides. If nothing is found the answer is still true: there is no event to run, so the
    // layer walk is skipped, along with the layers' begin and end calls.
    for (int32_t i = 0; i < count; ++i) {
        const CObject* object = Object_Data(list->items[i]);
        const auto* first = object != nullptr ? object->m_instances.Head() : nullptr;
        if (first == nullptr || first->value == nullptr || (first->value->m_instanceFlags & kGoneMask) != 0)
            continue;
        // The shortcut holds only for one object with one instance. Two objects listed for the
        // event, or a second instance of this one, could lie on other layers and need the ordered
        // walk.
        if (count != 1 || object->m_instances.Count() != 1)
            return false;
        CInstance* instance = first->value;
        CLayer* layer = CLayerManager::GetLayerFromID(room, instance->m_layer);
        // A missing or hidden layer means the lone instance isn't drawn, so the work is done and
        // the full walk would add nothing.
        if (layer == nullptr || !layer->m_visible)
            return true;
        Layer_Begin(layer, type, number);
        if (Draw_IsDrawable(instance) && HasEvent(instance, type, number)) {
            if (setDepth)
                SetLayerDepth(layer);
            run(instance);
        }
        Layer_End(layer, type, number);
        return true;
    }
    return true;
}

// The event over the instances: in layer order with layers, else in active-list order.
template <typename Run> void ForEachEventInstance(int32_t type, int32_t number, bool setDepth, Run run)
{
    CRoom* room = Run_CurrentRoom;
    if (room == nullptr)
        return;
    // Drawability is tested first because it also rejects an instance without an object, which
    // HasEvent would otherwise pass on.
    const auto wanted = [&](CInstance* instance) {
        return Draw_IsDrawable(instance) && HasEvent(instance, type, number);
    };
    if (!HasLayers(room)) {
        for (CInstance* instance = room->m_pActiveHead; instance != nullptr;) {
            // The next link is read before the event runs, since the event may take this instance
            // out of the list.
            CInstance* next = instance->m_pRoomNext;
            if (wanted(instance))
                run(instance);
            instance = next;
        }
        return;
    }
    // Running a layer script by index creates the script instance, so from then on the full walk
    // is used and visible layers without event instances get their begin and end calls too.
    if (CLayerManager::GetScriptInstance() == nullptr && RunSingleInstance(room, type, number, setDepth, run))
        return;
    for (CLayer* layer = DeepestLayer(room); layer != nullptr; layer = layer->m_pPrev) {
        if (!layer->m_visible)
            continue;
        // The depth is set after Layer_Begin, so a depth chosen by the begin script does not carry
        // over to the instances. Draw_RoomLayers sets it before, and there such a change lasts
        // into the layer's elements.
        Layer_Begin(layer, type, number);
        if (setDepth)
            SetLayerDepth(layer);
        ForEachLayerInstance(layer, [&](CInstance* instance) {
            if (wanted(instance))
                run(instance);
        });
        Layer_End(layer, type, number);
    }
}
// The room's background row (or foreground row): each visible one tiled over the view from its
// position, at its scale.
void DrawRoomBackgrounds(const ViewAreaBounds& view, const CRoom* room, bool foreground)
{
    if (room == nullptr)
        return;
    for (const RoomBackground& b : room->m_backgrounds) {
        const CBackground* background = Background_Data(b.index);
        if (!b.visible || b.foreground != foreground || background == nullptr)
            continue;
        Background_DrawTiled(*background, b.x, b.y, b.xscale, b.yscale, b.htiled, b.vtiled, view.left, view.top,
                             view.right - view.left, view.bottom - view.top, b.blend, b.alpha);
    }
}

void DrawLegacyTile(const ViewAreaBounds& view, const RoomTile& tile)
{
    // The cap keeps very deep tiles in front of the room's backgrounds, which are drawn at 12000:
    // a tile at depth 20000 is drawn at 11000. The merge order still uses the uncapped depth.
    GR_SetDepth(std::min(tile.depth, 11000.0f));
    const CBackground* background = Background_Data(tile.background);
    if (background == nullptr || !TileVisible(view, tile.x, tile.y, static_cast<float>(tile.width) * tile.xscale,
                                              static_cast<float>(tile.height) * tile.yscale))
        return;
    Background_DrawPart(*background, static_cast<float>(tile.left), static_cast<float>(tile.top),
                        static_cast<float>(tile.width), static_cast<float>(tile.height), tile.x, tile.y, tile.xscale,
                        tile.yscale, tile.blend, tile.alpha);
}

// Particle systems drawn by depth: below -1e8 the merges stop looking for them.
constexpr float kParticleDepthEnd = -1e8f;
// Lies below kParticleDepthEnd, so a missing hook reads as having no systems left and the merges
// never reach the other particle hooks.
constexpr float kNoParticleDepth = -1e9f;

float ParticleMaxDepth()
{
    return g_ParticleDrawHooks.maxDrawDepth != nullptr ? g_ParticleDrawHooks.maxDrawDepth() : kNoParticleDepth;
}

// Draws the systems at a depth; the next depth below it.
float DrawParticlesAt(float depth)
{
    // Called only while the depth is above kParticleDepthEnd, which takes an installed
    // maxDrawDepth hook; the other two hooks must be installed along with it. The merges end only
    // if each returned depth is lower than the last.
    g_ParticleDrawHooks.drawAtDepth(depth);
    return g_ParticleDrawHooks.nextDrawDepthBelow(depth);
}

// Instances and particle systems merged by depth, without setting a draw depth; at equal depth the
// instance goes first. The active list runs from the lowest depth up, so instances are taken from
// its tail.
void DrawInstancesAndParticles(CRoom* room, float particles)
{
    // Each turn either moves to another instance or lowers the particle depth, never both. With
    // instances at 100 and 0 and a system at 50, the first instance is drawn, then the system,
    // then the second instance.
    for (CInstance* instance = room->m_pActiveTail; instance != nullptr;) {
        if (!Draw_IsDrawable(instance)) {
            instance = instance->m_pRoomPrev;
        } else if (particles <= kParticleDepthEnd || particles <= instance->m_depth) {
            CInstance* following = instance->m_pRoomPrev;
            Draw_Instance(instance);
            instance = following;
        } else {
            particles = DrawParticlesAt(particles);
        }
    }
    // Systems nearer than the last instance are still waiting when the list runs out.
    while (particles > kParticleDepthEnd)
        particles = DrawParticlesAt(particles);
}

// Tiles (sorted deepest first), instances and particle systems merged by depth: at equal depth the
// instance goes first, then particle systems, then the tile.
void DrawLegacyTilesAndInstances(const ViewAreaBounds& view, CRoom* room)
{
    const std::vector<RoomTile>& tiles = room->m_tiles;
    size_t next = 0;
    CInstance* instance = room->m_pActiveTail;
    float particles = ParticleMaxDepth();
    for (;;) {
        // Undrawable instances and hidden tiles are dropped before comparing, so that their depths
        // cannot hold back or let through something else.
        while (instance != nullptr && !Draw_IsDrawable(instance))
            instance = instance->m_pRoomPrev;
        while (next < tiles.size() && !tiles[next].visible)
            ++next;
        const RoomTile* tile = next < tiles.size() ? &tiles[next] : nullptr;
        if (tile == nullptr && instance == nullptr && particles <= kParticleDepthEnd)
            break;
        // The comparison is strict against the instance but not against the tile, which settles
        // ties. With all three at depth 100, the instance is drawn on the first turn, the system
        // on the second and the tile on the third.
        if (particles > kParticleDepthEnd && (instance == nullptr || particles > instance->m_depth) &&
            (tile == nullptr || particles >= tile->depth)) {
            GR_SetDepth(std::min(particles, 11000.0f));
            particles = DrawParticlesAt(particles);
            continue;
        }
        if (tile != nullptr && (instance == nullptr || tile->depth > instance->m_depth)) {
            DrawLegacyTile(view, *tile);
            ++next;
            continue;
        }
        // The instance cannot be null here: with none left, a remaining tile or particle system
        // was taken by one of the branches above, and with nothing left the loop has ended. The
        // link is read before drawing because the draw event may unlink the instance.
        CInstance* following = instance->m_pRoomPrev;
        GR_SetDepth(std::min(instance->m_depth, 11000.0f));
        Draw_Instance(instance);
        instance = following;
    }
    GR_D3D_Flush();
}
} // namespace

bool Draw_IsDrawable(const CInstance* instance)
{
    return (instance->m_instanceFlags & kDrawableMask) == INSTANCE_VISIBLE && instance->m_pObject != nullptr;
}

void Draw_Instance(CInstance* instance)
{
    // A draw event replaces the default drawing entirely, so an instance that has one shows its
    // sprite only if the event draws it. Callers check Draw_IsDrawable first, which guarantees the
    // object that HasEvent looks at.
    if (HasEvent(instance, EVENT_DRAW, 0)) {
        g_CurrentDrawInstance = instance;
        PerformInstanceEvent(instance, instance, EVENT_DRAW, 0);
        g_CurrentDrawInstance = nullptr;
        return;
    }
    CSprite* sprite = Sprite_Data(instance->m_spriteIndex);
    if (sprite == nullptr)
        return;
    CInstance* const previous = g_CurrentDrawInstance;
    g_CurrentDrawInstance = instance;
    if ((instance->m_instanceFlags & INSTANCE_SIMPLE_DRAW) != 0)
        Sprite_DrawInstanceSimple(*sprite, Instance_DrawPose(instance));
    else
        Sprite_DrawInstance(*sprite, Instance_DrawPose(instance));
    g_CurrentDrawInstance = previous;
}

void Draw_RoomLayers(const ViewAreaBounds& view)
{
    CRoom* room = Run_CurrentRoom;
    if (room == nullptr)
        return;
    for (CLayer* layer = DeepestLayer(room); layer != nullptr; layer = layer->m_pPrev) {
        if (!layer->m_visible)
            continue;
        SetLayerDepth(layer);
        Layer_Begin(layer, EVENT_DRAW, 0);
        for (CLayerElementBase* element = layer->m_elements.m_pFirst; element != nullptr;) {
            // Read before drawing, as a draw event may remove its own element from the layer.
            CLayerElementBase* next = element->m_pNext;
            if (element->m_type == LAYER_ELEMENT_INSTANCE) {
                CInstance* instance = static_cast<CLayerInstanceElement*>(element)->m_pInstance;
                // A deactivated instance ends the walk over this layer's elements, including those
                // of other types after it, but Layer_End still runs to balance Layer_Begin.
                if (instance != nullptr && (instance->m_instanceFlags & INSTANCE_DEACTIVATED) != 0)
                    break;
                if (instance != nullptr && Draw_IsDrawable(instance) &&
                    (instance->m_instanceFlags & kDrawnBySequence) != kDrawnBySequence)
                    Draw_Instance(instance);
            } else {
                DrawElement(view, layer, element);
            }
            element = next;
        }
        Layer_End(layer, EVENT_DRAW, 0);
    }
    GR_D3D_Flush();
}

void Draw_RoomWithoutLayers(const ViewAreaBounds& view)
{
    CRoom* room = Run_CurrentRoom;
    // Backgrounds are set behind the 11000 cap used by the merge, and foregrounds are drawn last
    // at -12000. The depth is left at -13000, so later drawing that sets none is placed in front
    // of both.
    GR_SetDepth(12000.0f);
    DrawRoomBackgrounds(view, room, false);
    const float particles = ParticleMaxDepth();
    // The simpler loops serve rooms that have instances but no tiles. Otherwise the three-way
    // merge runs, which also copes with an empty instance list, so particle systems are drawn even
    // in a room that holds nothing else.
    if (room != nullptr && room->m_tiles.empty() && room->m_pActiveHead != nullptr && particles > kNoParticleDepth) {
        DrawInstancesAndParticles(room, particles);
    } else if (room != nullptr && room->m_tiles.empty() && room->m_pActiveHead != nullptr) {
        // Without tiles, instances draw deepest first at whatever depth is set.
        for (CInstance* instance = room->m_pActiveTail; instance != nullptr;) {
            CInstance* next = instance->m_pRoomPrev;
            if (Draw_IsDrawable(instance))
                Draw_Instance(instance);
            instance = next;
        }
    } else if (room != nullptr) {
        DrawLegacyTilesAndInstances(view, room);
    }
    GR_SetDepth(-12000.0f);
    DrawRoomBackgrounds(view, room, true);
    GR_SetDepth(-13000.0f);
}

void Draw_LayerEventPass(const ViewAreaBounds& view, int32_t type, int32_t number)
{
    // The bounds go in before the walk because layer scripts and events may draw as soon as it
    // starts.
    UseViewBounds(view);
    ForEachEventInstance(type, number, true,
                         [&](CInstance* instance) { PerformInstanceEvent(instance, instance, type, number); });
}

bool Draw_PreDrawPass(const ViewAreaBounds& view, int32_t type, int32_t number, bool clear)
{
    UseViewBounds(view);
    bool cleared = false;
    ForEachEventInstance(type, number, false, [&](CInstance* instance) {
        // Clearing waits for the first instance that really runs the event, and happens once
        // however many follow. If no instance qualifies the target is left untouched, and the
        // false result tells the caller that no clear was done here.
        if (clear && !cleared) {
            GR_Draw_Clear(GR_Window_GetColour());
            cleared = true;
        }
        PerformInstanceEvent(instance, instance, type, number);
    });
    return cleared;
}
