// Sprite elements from script: the layer_sprite_* built-ins.

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Function/Function_Layer.h"
#include "Files/Room/Room_Current.h"
#include "Files/Room/Room_LayersInternal.h"

#include <string>

namespace {
// Creates, finds, changes and removes sprite elements on the layers of the target room. Calls that
// work on an existing sprite mostly go through ArgSprite, which turns an element id into a typed
// pointer or null. Plain field access is generated: SPRITE_SET and SPRITE_GET wrap the SetFloat
// and GetField templates, with the member pointer chosen at compile time. Calls that need more
// than a store or a read are written out by hand. The result receives its default first, so a
// failed check or lookup needs nothing but a return.
#define SPRITE_BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)

// The unnamed namespace keeps this helper local to its source file, so the same name can exist in
// other files without a clash at link time.
bool CheckCount(int32_t argc, int32_t n, const char* name)
{
    return Layer_CheckCount(argc, n, (std::string(name) + "() - wrong number of arguments").c_str());
}

CLayerSpriteElement* ArgSprite(const RValue* args)
{
    CLayerElementBase* e = CLayerManager::GetElementFromID(CLayerManager::GetTargetRoom(), KKGetInt32(args, 0));
    // An id that belongs to another kind of element yields null, which keeps the cast valid and
    // makes callers treat it like an unknown id.
    return e != nullptr && e->m_type == LAYER_ELEMENT_SPRITE ? static_cast<CLayerSpriteElement*>(e) : nullptr;
}

// A float field: setter (element, value) and getter (element).
template <float CLayerSpriteElement::*Field> void SetFloat(RValue* result, int32_t argc, RValue* args, const char* name)
{
    // Nothing overwrites this -1 later, so script gets the same result from a successful store as
    // from a failed one.
    Layer_SetNumber(result, -1.0);
    if (!CheckCount(argc, 2, name))
        return;
    if (CLayerSpriteElement* e = ArgSprite(args))
        e->*Field = KKGetFloat(args, 1);
}

// T has to be the declared type of the field, or the member pointer does not match and the code
// fails to compile. The int32_t, uint32_t and float fields used below all fit into a double
// without loss.
template <typename T, T CLayerSpriteElement::*Field>
void GetField(RValue* result, int32_t argc, RValue* args, const char* name)
{
    Layer_SetNumber(result, -1.0);
    if (!CheckCount(argc, 1, name))
        return;
    // A missing element leaves -1, which a field may hold as well: a sprite at x = -1 reads the
    // same as an unknown id.
    if (const CLayerSpriteElement* e = ArgSprite(args))
        Layer_SetNumber(result, static_cast<double>(e->*Field));
}

SPRITE_BUILTIN(F_LayerSpriteCreate)
{
    Layer_SetNumber(result, -1.0);
    if (!CheckCount(argc, 4, "layer_sprite_create"))
        return;
    CRoom* room = CLayerManager::GetTargetRoom();
    // The room is tested first, so having no target room is reported as a layer that could not be
    // found.
    CLayer* layer = room != nullptr ? Layer_FromArgument(room, args, 0) : nullptr;
    if (layer == nullptr) {
        KKErrorText("layer_sprite_create() - could not find specified layer in current room\n");
        return;
    }
    // Requested only once the layer is known, so the error return above has no element to give
    // back.
    CLayerSpriteElement* e = CLayerManager::GetNewSpriteElement();
    e->m_x = KKGetFloat(args, 1);
    e->m_y = KKGetFloat(args, 2);
    // The index is stored as it comes, with no lookup of the sprite at this point.
    e->m_spriteIndex = KKGetInt32(args, 3);
    // The element's fields are filled in before it is added to the layer. The last argument tells
    // AddNewElement whether the target room is the one now running.
    Layer_SetNumber(result, CLayerManager::AddNewElement(room, layer, e, room == Run_CurrentRoom));
}

SPRITE_BUILTIN(F_LayerSpriteDestroy)
{
    Layer_SetNumber(result, -1.0);
    if (CheckCount(argc, 1, "layer_sprite_destroy"))
        CLayerManager::RemoveElement(CLayerManager::GetTargetRoom(), KKGetInt32(args, 0), true, false);
}

SPRITE_BUILTIN(F_LayerSpriteExists)
{
    // The default is 0, so a wrong count, an unknown layer, an unknown id and an element of
    // another kind all read as "does not exist".
    Layer_SetNumber(result, 0.0);
    if (!CheckCount(argc, 2, "layer_sprite_exists"))
        return;
    const CLayer* layer = Layer_FromArgument(CLayerManager::GetTargetRoom(), args, 0);
    // The search is limited to the given layer: a sprite that sits on another layer of the same
    // room gives 0, even though its id is valid.
    const CLayerElementBase* e = layer != nullptr ? layer->GetElementFromID(KKGetInt32(args, 1)) : nullptr;
    if (e != nullptr && e->m_type == LAYER_ELEMENT_SPRITE)
        Layer_SetNumber(result, 1.0);
}

// Goes from a name on one layer to the element's id, the value the other calls take as their first
// argument.
SPRITE_BUILTIN(F_LayerSpriteGetID)
{
    Layer_SetNumber(result, -1.0);
    if (!CheckCount(argc, 2, "layer_sprite_get_id"))
        return;
    const CLayer* layer = Layer_FromArgument(CLayerManager::GetTargetRoom(), args, 0);
    const CLayerElementBase* e = layer != nullptr ? layer->GetElementFromName(KKGetString(args, 1)) : nullptr;
    // If the element found under that name is not a sprite, the answer is -1; the search does not
    // go on to another element with the same name.
    if (e != nullptr && e->m_type == LAYER_ELEMENT_SPRITE)
        Layer_SetNumber(result, e->m_id);
}

SPRITE_BUILTIN(F_LayerSpriteChange)
{
    Layer_SetNumber(result, -1.0);
    if (!CheckCount(argc, 2, "layer_sprite_change"))
        return;
    // Only the sprite index is replaced. Image index, speed, scale, angle, blend and alpha keep
    // their values.
    if (CLayerSpriteElement* e = ArgSprite(args))
        e->m_spriteIndex = KKGetInt32(args, 1);
}

SPRITE_BUILTIN(F_LayerSpriteIndex)
{
    // Unlike the setters built on SetFloat, this one reports 0, and does so whether or not the
    // sprite was found.
    Layer_SetNumber(result, 0.0);
    if (!CheckCount(argc, 2, "layer_sprite_index"))
        return;
    // The image index goes through SetImageIndex rather than a direct store into the field, so
    // keep it out of the SPRITE_SET list.
    if (CLayerSpriteElement* e = ArgSprite(args))
        CLayerSpriteElement::SetImageIndex(e, KKGetFloat(args, 1));
}

SPRITE_BUILTIN(F_LayerSpriteBlend)
{
    Layer_SetNumber(result, -1.0);
    if (!CheckCount(argc, 2, "layer_sprite_blend"))
        return;
    // Read as signed and then cast, which keeps the bit pattern: -1 is stored as 0xFFFFFFFF, and
    // layer_sprite_get_blend returns it as 4294967295.
    if (CLayerSpriteElement* e = ArgSprite(args))
        e->m_imageBlend = static_cast<uint32_t>(KKGetInt32(args, 1));
}

// Gives each field a function of its own with the plain built-in signature, since Function_Add
// takes a function and has no place for a field.
#define SPRITE_SET(fn, field, name)                                                                                    \
    SPRITE_BUILTIN(fn)                                                                                                 \
    {                                                                                                                  \
        SetFloat<&CLayerSpriteElement::field>(result, argc, args, name);                                               \
    }
// Takes the field's type in addition, because the getters cover integer fields as well as floats.
#define SPRITE_GET(fn, type, field, name)                                                                              \
    SPRITE_BUILTIN(fn)                                                                                                 \
    {                                                                                                                  \
        GetField<type, &CLayerSpriteElement::field>(result, argc, args, name);                                         \
    }
// A new float property needs a line here and a Function_Add line below. The name in the string
// only feeds the argument count message, so it has to be kept equal to the registered one by hand.
SPRITE_SET(F_LayerSpriteSpeed, m_imageSpeed, "layer_sprite_speed")
SPRITE_SET(F_LayerSpriteXScale, m_imageScaleX, "layer_sprite_xscale")
SPRITE_SET(F_LayerSpriteYScale, m_imageScaleY, "layer_sprite_yscale")
SPRITE_SET(F_LayerSpriteAngle, m_imageAngle, "layer_sprite_angle")
SPRITE_SET(F_LayerSpriteAlpha, m_imageAlpha, "layer_sprite_alpha")
SPRITE_SET(F_LayerSpriteX, m_x, "layer_sprite_x")
SPRITE_SET(F_LayerSpriteY, m_y, "layer_sprite_y")
SPRITE_GET(F_LayerSpriteGetSprite, int32_t, m_spriteIndex, "layer_sprite_get_sprite")
SPRITE_GET(F_LayerSpriteGetIndex, float, m_imageIndex, "layer_sprite_get_index")
SPRITE_GET(F_LayerSpriteGetSpeed, float, m_imageSpeed, "layer_sprite_get_speed")
SPRITE_GET(F_LayerSpriteGetXScale, float, m_imageScaleX, "layer_sprite_get_xscale")
SPRITE_GET(F_LayerSpriteGetYScale, float, m_imageScaleY, "layer_sprite_get_yscale")
SPRITE_GET(F_LayerSpriteGetAngle, float, m_imageAngle, "layer_sprite_get_angle")
SPRITE_GET(F_LayerSpriteGetBlend, uint32_t, m_imageBlend, "layer_sprite_get_blend")
SPRITE_GET(F_LayerSpriteGetAlpha, float, m_imageAlpha, "layer_sprite_get_alpha")
SPRITE_GET(F_LayerSpriteGetX, float, m_x, "layer_sprite_get_x")
SPRITE_GET(F_LayerSpriteGetY, float, m_y, "layer_sprite_get_y")
#undef SPRITE_SET
#undef SPRITE_GET
#undef SPRITE_BUILTIN
} // namespace

// Registers the layer_sprite_* calls only, despite the broader name. The counts repeat those
// checked inside the handlers: 2 for setters, 1 for field getters.
void InitLayerElementFunctions()
{
    Function_Add("layer_sprite_get_id", F_LayerSpriteGetID, 2);
    Function_Add("layer_sprite_exists", F_LayerSpriteExists, 2);
    Function_Add("layer_sprite_create", F_LayerSpriteCreate, 4);
    Function_Add("layer_sprite_destroy", F_LayerSpriteDestroy, 1);
    Function_Add("layer_sprite_change", F_LayerSpriteChange, 2);
    Function_Add("layer_sprite_index", F_LayerSpriteIndex, 2);
    Function_Add("layer_sprite_speed", F_LayerSpriteSpeed, 2);
    Function_Add("layer_sprite_xscale", F_LayerSpriteXScale, 2);
    Function_Add("layer_sprite_yscale", F_LayerSpriteYScale, 2);
    Function_Add("layer_sprite_angle", F_LayerSpriteAngle, 2);
    Function_Add("layer_sprite_blend", F_LayerSpriteBlend, 2);
    Function_Add("layer_sprite_alpha", F_LayerSpriteAlpha, 2);
    Function_Add("layer_sprite_x", F_LayerSpriteX, 2);
    Function_Add("layer_sprite_y", F_LayerSpriteY, 2);
    Function_Add("layer_sprite_get_sprite", F_LayerSpriteGetSprite, 1);
    Function_Add("layer_sprite_get_index", F_LayerSpriteGetIndex, 1);
    Function_Add("layer_sprite_get_speed", F_LayerSpriteGetSpeed, 1);
    Function_Add("layer_sprite_get_xscale", F_LayerSpriteGetXScale, 1);
    Function_Add("layer_sprite_get_yscale", F_LayerSpriteGetYScale, 1);
    Function_Add("layer_sprite_get_angle", F_LayerSpriteGetAngle, 1);
    Function_Add("layer_sprite_get_blend", F_LayerSpriteGetBlend, 1);
    Function_Add("layer_sprite_get_alpha", F_LayerSpriteGetAlpha, 1);
    Function_Add("layer_sprite_get_x", F_LayerSpriteGetX, 1);
    Function_Add("layer_sprite_get_y", F_LayerSpriteGetY, 1);
}
