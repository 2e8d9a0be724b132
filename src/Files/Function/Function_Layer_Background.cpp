// Background and tile elements from script: the layer_background_* and layer_tile_* built-ins.

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Function/Function_Layer.h"
#include "Files/Room/Room_Current.h"
#include "Files/Room/Room_LayersInternal.h"
#include "Files/Room/Room_Upkeep.h"

#include <cmath>
#include <string>

namespace {
// Gives the built-ins below one signature. Their bodies, and the setter and getter macros, rely on
// the parameter names result, argc and args, so renaming one here breaks them all.
#define ELEMENT_BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)

// Builds the message from the bare script name: "layer_background_create" becomes
// "layer_background_create() - wrong number of arguments". On false the error has already been
// raised, so callers just return and leave the result they had set.
bool CheckCount(int32_t argc, int32_t n, const std::string& name)
{
    return Layer_CheckCount(argc, n, (name + "() - wrong number of arguments").c_str());
}

// Looks up argument 0 as an element id in the target room, which need not be the running room. The
// type tag is tested before the downcast, because an id can belong to any kind of element. Null
// means no such element, another kind, or a background element whose m_pBackground is null, so
// callers must test the result.
CBackGM* ArgBackground(const RValue* args)
{
    CLayerElementBase* e = CLayerManager::GetElementFromID(CLayerManager::GetTargetRoom(), KKGetInt32(args, 0));
    return e != nullptr && e->m_type == LAYER_ELEMENT_BACKGROUND
               ? static_cast<CLayerBackgroundElement*>(e)->m_pBackground
               : nullptr;
}

// The tile counterpart of ArgBackground: it returns the element itself, since a tile keeps its
// fields there and not in a separate object.
CLayerTileElement* ArgTile(const RValue* args)
{
    CLayerElementBase* e = CLayerManager::GetElementFromID(CLayerManager::GetTargetRoom(), KKGetInt32(args, 0));
    return e != nullptr && e->m_type == LAYER_ELEMENT_TILE ? static_cast<CLayerTileElement*>(e) : nullptr;
}

// The first element of that id on the layer decides.
bool LayerHoldsKind(const RValue* args, int32_t kind)
{
    // Argument 0 is the layer, by name or id, and argument 1 the element id. The search stays on
    // that one layer, so an element that exists on another layer does not count. A layer that is
    // not found gives false and raises no error here.
    const CLayer* layer = Layer_FromArgument(CLayerManager::GetTargetRoom(), args, 0);
    const CLayerElementBase* e = layer != nullptr ? layer->GetElementFromID(KKGetInt32(args, 1)) : nullptr;
    return e != nullptr && e->m_type == kind;
}

// ---- background elements ----

template <typename Write> void SetBackground(RValue* result, int32_t argc, RValue* args, const char* name, Write write)
{
    // Set before any check and never changed afterwards, so a setter returns -1 whether or not it
    // wrote anything. A script cannot read success from it.
    Layer_SetNumber(result, -1.0);
    if (!CheckCount(argc, 2, name))
        return;
    // An id without a background is passed over silently; only a wrong argument count raises an
    // error.
    if (CBackGM* b = ArgBackground(args))
        write(b, args);
}

// Three outcomes: -1 for a wrong argument count, the fallback when the id has no background,
// otherwise the value that read takes from it. For an unknown id, layer_background_get_xscale
// therefore gives 1 and layer_background_get_alpha gives 0.
template <typename Read>
void GetBackground(RValue* result, int32_t argc, RValue* args, const char* name, double fallback, Read read)
{
    Layer_SetNumber(result, -1.0);
    if (!CheckCount(argc, 1, name))
        return;
    // Replaces the -1 only once the count is right, so the fallback has to be in place before the
    // lookup that may fail.
    Layer_SetNumber(result, fallback);
    if (const CBackGM* b = ArgBackground(args))
        Layer_SetNumber(result, read(*b));
}

ELEMENT_BUILTIN(F_LayerBackgroundCreate)
{
    Layer_SetNumber(result, -1.0);
    if (!CheckCount(argc, 2, "layer_background_create"))
        return;
    CRoom* room = CLayerManager::GetTargetRoom();
    // The room is tested first, so a missing room ends in the same error as a missing layer and
    // nothing has been allocated by then.
    CLayer* layer = room != nullptr ? Layer_FromArgument(room, args, 0) : nullptr;
    if (layer == nullptr) {
        KKErrorText("layer_background_create() - could not find specified layer in current room");
        return;
    }
    CLayerBackgroundElement* e = CLayerManager::GetNewBackgroundElement();
    // The element starts with a CBackGM of its own. Tiling, scale, stretch and imageIndex are not
    // assigned below, so they keep whatever the CBackGM constructor gives them; a new field that
    // needs another start value must be set here.
    e->m_pBackground = new CBackGM();
    CBackGM& b = *e->m_pBackground;
    b.visible = true;
    b.index = KKGetInt32(args, 1);
    b.blend = 0xFFFFFFFFu;
    b.alpha = 1.0f;
    b.imageSpeed = 1.0f;
    // What AddNewElement returns replaces the -1 as the script's result. The last argument is true
    // only when the target room is the room now running.
    Layer_SetNumber(result, CLayerManager::AddNewElement(room, layer, e, room == Run_CurrentRoom));
}

ELEMENT_BUILTIN(F_LayerBackgroundDestroy)
{
    // Stays -1 after a removal too, so the result does not say whether the element was there.
    Layer_SetNumber(result, -1.0);
    if (CheckCount(argc, 1, "layer_background_destroy"))
        CLayerManager::RemoveElement(CLayerManager::GetTargetRoom(), KKGetInt32(args, 0), true, false);
}

ELEMENT_BUILTIN(F_LayerBackgroundExists)
{
    Layer_SetNumber(result, 0.0);
    // The count is tested first because LayerHoldsKind reads two arguments; a wrong count leaves
    // the 0 in place.
    if (CheckCount(argc, 2, "layer_background_exists") && LayerHoldsKind(args, LAYER_ELEMENT_BACKGROUND))
        Layer_SetNumber(result, 1.0);
}

ELEMENT_BUILTIN(F_LayerBackgroundGetID)
{
    Layer_SetNumber(result, -1.0);
    if (!CheckCount(argc, 1, "layer_background_get_id"))
        return;
    const CLayer* layer = Layer_FromArgument(CLayerManager::GetTargetRoom(), args, 0);
    if (layer == nullptr || layer->m_pName == nullptr)
        return;
    // Finds the element that bears the layer's own name, not just any background on the layer. A
    // layer without a name, or whose namesake is another kind of element, gives -1.
    const CLayerElementBase* e = layer->GetElementFromName(layer->m_pName);
    if (e != nullptr && e->m_type == LAYER_ELEMENT_BACKGROUND)
        Layer_SetNumber(result, e->m_id);
}

ELEMENT_BUILTIN(F_LayerBackgroundIndex)
{
    SetBackground(result, argc, args, "layer_background_index", [](CBackGM* b, RValue* a) {
        // Drops the fraction toward zero, so 2.7 selects frame 2 and -1.5 selects -1 before
        // wrapping.
        const float f = std::trunc(KKGetFloat(a, 1));
        const int32_t frames = Room_SpriteFrameCount(b->index);
        // Wraps the frame into 0 to frames - 1, negatives included. With 4 frames, -1 stays -1
        // after the inner fmod, becomes 3 when 4 is added and remains 3; 5 becomes 1, then 5, and
        // the outer fmod brings it back to 1. Without a frame count the number is stored
        // unwrapped. The wrap uses the sprite set at this moment: changing the sprite later does
        // not redo it.
        b->imageIndex =
            frames > 0 ? std::fmod(std::fmod(f, static_cast<float>(frames)) + frames, static_cast<float>(frames)) : f;
    });
}

// Defines a whole setter built-in. The body runs inside a lambda where b is the background and a
// the script's arguments, with the new value at a[1]. A comma in the body must stand inside
// parentheses, or the preprocessor would split it into another macro argument.
#define BACKGROUND_SET(fn, name, body)                                                                                 \
    ELEMENT_BUILTIN(fn)                                                                                                \
    {                                                                                                                  \
        SetBackground(result, argc, args, name, [](CBackGM* b, RValue* a) { body; });                                  \
    }
// Defines a whole getter built-in; expr sees the background as the const reference b, and its
// value is cast to double because script results are set as doubles.
#define BACKGROUND_GET(fn, name, fallback, expr)                                                                       \
    ELEMENT_BUILTIN(fn)                                                                                                \
    {                                                                                                                  \
        GetBackground(result, argc, args, name, fallback, [](const CBackGM& b) { return static_cast<double>(expr); }); \
    }
// In these tables index is the sprite and imageIndex the frame, so layer_background_get_sprite
// reads index while layer_background_get_index reads imageIndex. Setting the sprite leaves the
// frame and speed as they were. The blend is kept unsigned: setting -1 stores 0xFFFFFFFF, and the
// getter then returns 4294967295. The third entry of a getter is its fallback: visible and the
// scales fall back to 1, the sprite and frame to -1, the rest to 0.
BACKGROUND_SET(F_LayerBackgroundVisible, "layer_background_visible", b->visible = KKGetBool(a, 1))
BACKGROUND_SET(F_LayerBackgroundHTiled, "layer_background_htiled", b->htiled = KKGetBool(a, 1))
BACKGROUND_SET(F_LayerBackgroundVTiled, "layer_background_vtiled", b->vtiled = KKGetBool(a, 1))
BACKGROUND_SET(F_LayerBackgroundXScale, "layer_background_xscale", b->xscale = KKGetFloat(a, 1))
BACKGROUND_SET(F_LayerBackgroundYScale, "layer_background_yscale", b->yscale = KKGetFloat(a, 1))
BACKGROUND_SET(F_LayerBackgroundStretch, "layer_background_stretch", b->stretch = KKGetBool(a, 1))
BACKGROUND_SET(F_LayerBackgroundBlend, "layer_background_blend", b->blend = static_cast<uint32_t>(KKGetInt32(a, 1)))
BACKGROUND_SET(F_LayerBackgroundAlpha, "layer_background_alpha", b->alpha = KKGetFloat(a, 1))
BACKGROUND_SET(F_LayerBackgroundSpeed, "layer_background_speed", b->imageSpeed = KKGetFloat(a, 1))
BACKGROUND_SET(F_LayerBackgroundSprite, "layer_background_sprite", b->index = KKGetInt32(a, 1))
BACKGROUND_GET(F_LayerBackgroundGetVisible, "layer_background_get_visible", 1.0, b.visible ? 1 : 0)
BACKGROUND_GET(F_LayerBackgroundGetHTiled, "layer_background_get_htiled", 0.0, b.htiled ? 1 : 0)
BACKGROUND_GET(F_LayerBackgroundGetVTiled, "layer_background_get_vtiled", 0.0, b.vtiled ? 1 : 0)
BACKGROUND_GET(F_LayerBackgroundGetXScale, "layer_background_get_xscale", 1.0, b.xscale)
BACKGROUND_GET(F_LayerBackgroundGetYScale, "layer_background_get_yscale", 1.0, b.yscale)
BACKGROUND_GET(F_LayerBackgroundGetStretch, "layer_background_get_stretch", 0.0, b.stretch ? 1 : 0)
BACKGROUND_GET(F_LayerBackgroundGetBlend, "layer_background_get_blend", 0.0, b.blend)
BACKGROUND_GET(F_LayerBackgroundGetAlpha, "layer_background_get_alpha", 0.0, b.alpha)
BACKGROUND_GET(F_LayerBackgroundGetIndex, "layer_background_get_index", -1.0, b.imageIndex)
BACKGROUND_GET(F_LayerBackgroundGetSpeed, "layer_background_get_speed", 0.0, b.imageSpeed)
BACKGROUND_GET(F_LayerBackgroundGetSprite, "layer_background_get_sprite", -1.0, b.index)
#undef BACKGROUND_SET
#undef BACKGROUND_GET

// ---- tile elements ----

// Most layer_tile_ functions name themselves in double quotes in their count message.
bool CheckQuoted(int32_t argc, int32_t n, const char* name)
{
    // For "layer_tile_x" the message reads "layer_tile_x"() - wrong number of arguments, quotes
    // included. The create, destroy and region functions go through CheckCount and have no quotes.
    return Layer_CheckCount(argc, n, ("\"" + std::string(name) + "\"() - wrong number of arguments").c_str());
}

// Works as SetBackground does, with the quoted message: the result is -1 in every case, and an id
// that is not a tile is ignored.
template <typename Write> void SetTile(RValue* result, int32_t argc, RValue* args, const char* name, Write write)
{
    Layer_SetNumber(result, -1.0);
    if (!CheckQuoted(argc, 2, name))
        return;
    if (CLayerTileElement* t = ArgTile(args))
        write(t, args);
}

// There is no fallback here, unlike GetBackground: a wrong count and a missing tile both give -1.
// For a coordinate or scale, -1 can also be the tile's real value.
template <typename Read> void GetTile(RValue* result, int32_t argc, RValue* args, const char* name, Read read)
{
    Layer_SetNumber(result, -1.0);
    if (!CheckQuoted(argc, 1, name))
        return;
    if (const CLayerTileElement* t = ArgTile(args))
        Layer_SetNumber(result, read(*t));
}

ELEMENT_BUILTIN(F_LayerTileCreate)
{
    Layer_SetNumber(result, -1.0);
    if (!CheckCount(argc, 8, "layer_tile_create"))
        return;
    CRoom* room = CLayerManager::GetTargetRoom();
    CLayer* layer = Layer_FromArgument(room, args, 0);
    // A missing layer is only reported on the debug console and the function returns -1, whereas
    // layer_background_create raises an error through KKErrorText.
    if (layer == nullptr) {
        DebugConsole.Output("layer_tile_create() - could not find specified layer in current room\n");
        return;
    }
    // The arguments after the layer are x, y, sprite index, then the region as left, top, width
    // and height. Scale, blend and alpha are not set here, so they keep what GetNewTileElement
    // supplies.
    CLayerTileElement* t = CLayerManager::GetNewTileElement();
    t->m_x = KKGetFloat(args, 1);
    t->m_y = KKGetFloat(args, 2);
    t->m_index = KKGetInt32(args, 3);
    t->m_xo = KKGetInt32(args, 4);
    t->m_yo = KKGetInt32(args, 5);
    t->m_w = KKGetInt32(args, 6);
    t->m_h = KKGetInt32(args, 7);
    t->m_visible = true;
    Layer_SetNumber(result, CLayerManager::AddNewElement(room, layer, t, room == Run_CurrentRoom));
}

ELEMENT_BUILTIN(F_LayerTileDestroy)
{
    Layer_SetNumber(result, -1.0);
    if (CheckCount(argc, 1, "layer_tile_destroy"))
        CLayerManager::RemoveElement(CLayerManager::GetTargetRoom(), KKGetInt32(args, 0), true, false);
}

ELEMENT_BUILTIN(F_LayerTileExists)
{
    Layer_SetNumber(result, 0.0);
    // The number of arguments chooses the meaning of the first: alone it is an element id looked
    // up in the whole target room, while with two it is the layer and the second is the id. The
    // count must therefore be settled before any argument is read.
    if (argc != 1 && argc != 2) {
        KKErrorText("layer_tile_exists() - takes one or two parameters");
        return;
    }
    if (argc == 1) {
        if (CLayerManager::GetElementFromID(CLayerManager::GetTargetRoom(), KKGetInt32(args, 0)) != nullptr)
            Layer_SetNumber(result, 1.0);
        return;
    }
    if (LayerHoldsKind(args, LAYER_ELEMENT_TILE))
        Layer_SetNumber(result, 1.0);
}

ELEMENT_BUILTIN(F_LayerTileRegion)
{
    Layer_SetNumber(result, -1.0);
    if (!CheckCount(argc, 5, "layer_tile_region"))
        return;
    // Replaces all four region values together and leaves the sprite, position and scale alone.
    // The values are stored as given, with no check against the sprite's size.
    if (CLayerTileElement* t = ArgTile(args)) {
        t->m_xo = KKGetInt32(args, 1);
        t->m_yo = KKGetInt32(args, 2);
        t->m_w = KKGetInt32(args, 3);
        t->m_h = KKGetInt32(args, 4);
    }
}

ELEMENT_BUILTIN(F_LayerTileGetRegion)
{
    Layer_SetNumber(result, -1.0);
    if (!CheckCount(argc, 1, "layer_tile_get_region"))
        return;
    // The array holds left, top, width and height, the same order layer_tile_region takes them in
    // after the id. An id that is not a tile leaves the number -1 instead of an array, so a script
    // has to check before indexing.
    if (const CLayerTileElement* t = ArgTile(args))
        Layer_NumberArray(result, {static_cast<double>(t->m_xo), static_cast<double>(t->m_yo),
                                   static_cast<double>(t->m_w), static_cast<double>(t->m_h)});
}

// The blend colour: the number truncated to a 64-bit integer, its low 32 bits kept.
uint32_t BlendOf(const RValue* args)
{
    // Passes through a float, which holds whole numbers exactly only up to 16777216. A 24-bit
    // colour such as 0xFFFFFF (16777215) survives unchanged; larger numbers may be rounded.
    const float f = KKGetFloat(args, 1);
    const double t = std::trunc(static_cast<double>(f));
    // The limit lies just below 2^63, because converting a double outside the int64_t range is
    // undefined in C++. NaN, infinities and larger magnitudes give 0. A negative number wraps: -1
    // becomes 0xFFFFFFFF.
    return std::isfinite(t) && std::fabs(t) < 9.2e18 ? static_cast<uint32_t>(static_cast<int64_t>(t)) : 0;
}

// The tile form of BACKGROUND_SET: t is the tile and a the arguments, with the new value at a[1].
#define TILE_SET(fn, name, body)                                                                                       \
    ELEMENT_BUILTIN(fn)                                                                                                \
    {                                                                                                                  \
        SetTile(result, argc, args, name, [](CLayerTileElement* t, RValue* a) { body; });                              \
    }
#define TILE_GET(fn, name, expr)                                                                                       \
    ELEMENT_BUILTIN(fn)                                                                                                \
    {                                                                                                                  \
        GetTile(result, argc, args, name, [](const CLayerTileElement& t) { return static_cast<double>(expr); });       \
    }
// Visibility is tested as a float against zero, so 0.5 and -1 both show the tile. Changing the
// sprite index keeps the region, which then applies to the new sprite. The blend goes through
// BlendOf, not KKGetInt32 as for backgrounds, and is read back as an unsigned number.
TILE_SET(F_LayerTileChange, "layer_tile_change", t->m_index = KKGetInt32(a, 1))
TILE_SET(F_LayerTileVisible, "layer_tile_visible", t->m_visible = KKGetFloat(a, 1) != 0.0f)
TILE_SET(F_LayerTileX, "layer_tile_x", t->m_x = KKGetFloat(a, 1))
TILE_SET(F_LayerTileY, "layer_tile_y", t->m_y = KKGetFloat(a, 1))
TILE_SET(F_LayerTileXScale, "layer_tile_xscale", t->m_xscale = KKGetFloat(a, 1))
TILE_SET(F_LayerTileYScale, "layer_tile_yscale", t->m_yscale = KKGetFloat(a, 1))
TILE_SET(F_LayerTileBlend, "layer_tile_blend", t->m_blend = BlendOf(a))
TILE_SET(F_LayerTileAlpha, "layer_tile_alpha", t->m_alpha = KKGetFloat(a, 1))
TILE_GET(F_LayerTileGetSprite, "layer_tile_get_sprite", t.m_index)
TILE_GET(F_LayerTileGetVisible, "layer_tile_get_visible", t.m_visible ? 1 : 0)
TILE_GET(F_LayerTileGetX, "layer_tile_get_x", t.m_x)
TILE_GET(F_LayerTileGetY, "layer_tile_get_y", t.m_y)
TILE_GET(F_LayerTileGetXScale, "layer_tile_get_xscale", t.m_xscale)
TILE_GET(F_LayerTileGetYScale, "layer_tile_get_yscale", t.m_yscale)
TILE_GET(F_LayerTileGetBlend, "layer_tile_get_blend", t.m_blend)
TILE_GET(F_LayerTileGetAlpha, "layer_tile_get_alpha", t.m_alpha)
#undef TILE_SET
#undef TILE_GET
#undef ELEMENT_BUILTIN
} // namespace

// The counts given here match those the handlers check for themselves, so a changed parameter list
// has to be updated in both places.
void InitLayerBackgroundFunctions()
{
    Function_Add("layer_background_get_id", F_LayerBackgroundGetID, 1);
    Function_Add("layer_background_exists", F_LayerBackgroundExists, 2);
    Function_Add("layer_background_create", F_LayerBackgroundCreate, 2);
    Function_Add("layer_background_destroy", F_LayerBackgroundDestroy, 1);
    Function_Add("layer_background_visible", F_LayerBackgroundVisible, 2);
    Function_Add("layer_background_htiled", F_LayerBackgroundHTiled, 2);
    Function_Add("layer_background_vtiled", F_LayerBackgroundVTiled, 2);
    Function_Add("layer_background_xscale", F_LayerBackgroundXScale, 2);
    Function_Add("layer_background_yscale", F_LayerBackgroundYScale, 2);
    Function_Add("layer_background_stretch", F_LayerBackgroundStretch, 2);
    Function_Add("layer_background_blend", F_LayerBackgroundBlend, 2);
    Function_Add("layer_background_alpha", F_LayerBackgroundAlpha, 2);
    Function_Add("layer_background_index", F_LayerBackgroundIndex, 2);
    Function_Add("layer_background_speed", F_LayerBackgroundSpeed, 2);
    Function_Add("layer_background_sprite", F_LayerBackgroundSprite, 2);
    // Shares its handler with layer_background_sprite, so a wrong count under this name is
    // reported under the other one.
    Function_Add("layer_background_change", F_LayerBackgroundSprite, 2);
    Function_Add("layer_background_get_visible", F_LayerBackgroundGetVisible, 1);
    Function_Add("layer_background_get_htiled", F_LayerBackgroundGetHTiled, 1);
    Function_Add("layer_background_get_vtiled", F_LayerBackgroundGetVTiled, 1);
    Function_Add("layer_background_get_xscale", F_LayerBackgroundGetXScale, 1);
    Function_Add("layer_background_get_yscale", F_LayerBackgroundGetYScale, 1);
    Function_Add("layer_background_get_stretch", F_LayerBackgroundGetStretch, 1);
    Function_Add("layer_background_get_blend", F_LayerBackgroundGetBlend, 1);
    Function_Add("layer_background_get_alpha", F_LayerBackgroundGetAlpha, 1);
    Function_Add("layer_background_get_index", F_LayerBackgroundGetIndex, 1);
    Function_Add("layer_background_get_speed", F_LayerBackgroundGetSpeed, 1);
    Function_Add("layer_background_get_sprite", F_LayerBackgroundGetSprite, 1);
}

// Kept apart from the background registration, so the two families can be registered
// independently; neither function calls the other.
void InitLayerTileFunctions()
{
    Function_Add("layer_tile_exists", F_LayerTileExists, 2);
    Function_Add("layer_tile_create", F_LayerTileCreate, 8);
    Function_Add("layer_tile_destroy", F_LayerTileDestroy, 1);
    Function_Add("layer_tile_change", F_LayerTileChange, 2);
    Function_Add("layer_tile_region", F_LayerTileRegion, 5);
    Function_Add("layer_tile_visible", F_LayerTileVisible, 2);
    Function_Add("layer_tile_x", F_LayerTileX, 2);
    Function_Add("layer_tile_y", F_LayerTileY, 2);
    Function_Add("layer_tile_xscale", F_LayerTileXScale, 2);
    Function_Add("layer_tile_yscale", F_LayerTileYScale, 2);
    Function_Add("layer_tile_blend", F_LayerTileBlend, 2);
    Function_Add("layer_tile_alpha", F_LayerTileAlpha, 2);
    Function_Add("layer_tile_get_sprite", F_LayerTileGetSprite, 1);
    Function_Add("layer_tile_get_region", F_LayerTileGetRegion, 1);
    Function_Add("layer_tile_get_visible", F_LayerTileGetVisible, 1);
    Function_Add("layer_tile_get_x", F_LayerTileGetX, 1);
    Function_Add("layer_tile_get_y", F_LayerTileGetY, 1);
    Function_Add("layer_tile_get_xscale", F_LayerTileGetXScale, 1);
    Function_Add("layer_tile_get_yscale", F_LayerTileGetYScale, 1);
    Function_Add("layer_tile_get_blend", F_LayerTileGetBlend, 1);
    Function_Add("layer_tile_get_alpha", F_LayerTileGetAlpha, 1);
}
