/*
 * Builds the constant families for drawing, layers, animation curves and asset kinds. Each
 * function returns its family by value for Function_ConstantFamilies to collect. Nearly all
 * numbers are the enumerators of the engine headers included here, so a renumbering there carries
 * through to the names on the next build.
 */
#include "Files/Function/Function_Constants_Families.h"

#include "Files/Function/Function_Resource.h"
#include "Files/Graphics_API/Graphics_Support_States.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"
#include "Files/Room/Room_Layers.h"
#include "Files/TimeLine/AnimCurve_Class.h"

// Two sets share the prefix: the modes and the factors, each for its own built-in. Factors with
// "colour" in the name are listed in both spellings with the same number, so a new one needs two
// entries to work in either.
ConstantFamily Constants_BlendModes()
{
    return {"bm_",
            "Blend modes for gpu_set_blendmode (bm_normal to bm_subtract) and blend factors for "
            "gpu_set_blendmode_ext (bm_zero to bm_src_alpha_sat).",
            {{"bm_normal", BLEND_MODE_NORMAL},
             {"bm_add", BLEND_MODE_ADD},
             {"bm_max", BLEND_MODE_MAX},
             {"bm_subtract", BLEND_MODE_SUBTRACT},
             {"bm_zero", BLEND_ZERO},
             {"bm_one", BLEND_ONE},
             {"bm_src_colour", BLEND_SRC_COLOUR},
             {"bm_src_color", BLEND_SRC_COLOUR},
             {"bm_inv_src_colour", BLEND_INV_SRC_COLOUR},
             {"bm_inv_src_color", BLEND_INV_SRC_COLOUR},
             {"bm_src_alpha", BLEND_SRC_ALPHA},
             {"bm_inv_src_alpha", BLEND_INV_SRC_ALPHA},
             {"bm_dest_alpha", BLEND_DEST_ALPHA},
             {"bm_inv_dest_alpha", BLEND_INV_DEST_ALPHA},
             {"bm_dest_colour", BLEND_DEST_COLOUR},
             {"bm_dest_color", BLEND_DEST_COLOUR},
             {"bm_inv_dest_colour", BLEND_INV_DEST_COLOUR},
             {"bm_inv_dest_color", BLEND_INV_DEST_COLOUR},
             {"bm_src_alpha_sat", BLEND_SRC_ALPHA_SAT}}};
}

ConstantFamily Constants_Primitives()
{
    return {"pr_",
            "Primitive types for draw_primitive_begin and vertex_submit.",
            {{"pr_pointlist", PR_POINTLIST},
             {"pr_linelist", PR_LINELIST},
             {"pr_linestrip", PR_LINESTRIP},
             {"pr_trianglelist", PR_TRIANGLELIST},
             {"pr_trianglestrip", PR_TRIANGLESTRIP},
             {"pr_trianglefan", PR_TRIANGLEFAN}}};
}

// The old tile map, the tile map and the single tile are three different kinds with their own
// numbers, in spite of the similar names. Undefined is written as a plain 0, so no real element
// kind may use 0.
ConstantFamily Constants_LayerElements()
{
    return {"layerelementtype_",
            "Layer element kinds, as layer_get_element_type gives them.",
            {{"layerelementtype_undefined", 0},
             {"layerelementtype_background", LAYER_ELEMENT_BACKGROUND},
             {"layerelementtype_instance", LAYER_ELEMENT_INSTANCE},
             {"layerelementtype_oldtilemap", LAYER_ELEMENT_OLD_TILES},
             {"layerelementtype_sprite", LAYER_ELEMENT_SPRITE},
             {"layerelementtype_tilemap", LAYER_ELEMENT_TILEMAP},
             {"layerelementtype_particlesystem", LAYER_ELEMENT_PARTICLES},
             {"layerelementtype_tile", LAYER_ELEMENT_TILE},
             {"layerelementtype_sequence", LAYER_ELEMENT_SEQUENCE}}};
}

// The public names and the engine's differ in one place: animcurvetype_catmullrom is
// ANIMCURVE_SMOOTH.
ConstantFamily Constants_CurveTypes()
{
    return {"animcurvetype_",
            "How an animation curve channel runs between its points (a channel's \"type\").",
            {{"animcurvetype_linear", ANIMCURVE_LINEAR},
             {"animcurvetype_catmullrom", ANIMCURVE_SMOOTH},
             {"animcurvetype_bezier", ANIMCURVE_BEZIER}}};
}

// asset_unknown is -1, which keeps it apart from any kind numbered from 0 upwards. asset_tiles is
// the tile set, ASSET_TILESET, while asset_background has a number of its own.
ConstantFamily Constants_AssetKinds()
{
    return {"asset_",
            "Asset kinds, as asset_get_type gives them and the tag functions take them.",
            {{"asset_unknown", -1},
             {"asset_object", ASSET_OBJECT},
             {"asset_sprite", ASSET_SPRITE},
             {"asset_sound", ASSET_SOUND},
             {"asset_room", ASSET_ROOM},
             {"asset_background", ASSET_BACKGROUND},
             {"asset_path", ASSET_PATH},
             {"asset_script", ASSET_SCRIPT},
             {"asset_font", ASSET_FONT},
             {"asset_timeline", ASSET_TIMELINE},
             {"asset_tiles", ASSET_TILESET},
             {"asset_shader", ASSET_SHADER},
             {"asset_sequence", ASSET_SEQUENCE},
             {"asset_animationcurve", ASSET_ANIMCURVE}}};
}
