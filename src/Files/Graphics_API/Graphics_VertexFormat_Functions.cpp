/*
 * Script functions that build a custom vertex format piece by piece. Begin opens the one format
 * under construction, the add functions append to it through AddElement, and end registers it and
 * returns its id. Both variables below are shared by all of these steps, and a call out of order
 * raises an error and leaves them unchanged.
 */
#include "Files/Graphics_API/Graphics_VertexFormat_Functions.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Graphics_API/Graphics_VertexFormat.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"

namespace {
VertexFormat* g_BuildingFormat = nullptr;
// The mask bit of the next element, which also limits the count: after 32 elements the shift
// pushes the bit out and leaves 0, and AddElement reads that as full.
uint32_t g_NextElementBit = 0;

// Adds an element to the format under construction, or raises the function's error.
void AddElement(const char* function, uint32_t type, uint32_t usage)
{
    if (g_BuildingFormat == nullptr) {
        KKError("%s(): haven't started a new format.", function);
        return;
    }
    if (g_NextElementBit == 0) {
        KKError("%s(): Too many elements", function);
        return;
    }
    VertexFormat_AddElement(g_BuildingFormat, type, usage, g_NextElementBit);
    g_NextElementBit <<= 1;
}
} // namespace

void F_VertexFormatBegin(RValue* result, CInstance*, CInstance*, int32_t argc, RValue*)
{
    if (argc != 0) {
        KKError("vertex_format_begin(): Illegal argument count");
        return;
    }
    if (g_BuildingFormat != nullptr) {
        KKError("vertex_format_begin(): Can't start a new format, still creating another one.");
        return;
    }
    g_BuildingFormat = new VertexFormat();
    g_NextElementBit = 1;
    // The id exists only once vertex_format_end registers the format, so the script gets -1 here.
    RValue_SetNumber(result, -1.0);
}

void F_VertexFormatAddPosition(RValue*, CInstance*, CInstance*, int32_t, RValue*)
{
    AddElement("vertex_format_add_position", 2, VU_POSITION);
}

void F_VertexFormatAddPosition3d(RValue*, CInstance*, CInstance*, int32_t, RValue*)
{
    // Type 3 takes 12 bytes, against 8 for the type 2 of the flat position.
    AddElement("vertex_format_add_position_3d", 3, VU_POSITION);
}

void F_VertexFormatAddColour(RValue*, CInstance*, CInstance*, int32_t, RValue*)
{
    AddElement("vertex_format_add_colour", 5, VU_COLOR);
}

void F_VertexFormatAddNormal(RValue*, CInstance*, CInstance*, int32_t, RValue*)
{
    AddElement("vertex_format_add_normal", 3, VU_NORMAL);
}

void F_VertexFormatAddTexcoord(RValue*, CInstance*, CInstance*, int32_t, RValue*)
{
    AddElement("vertex_format_add_textcoord", 2, VU_TEXCOORD);
}

// Blend weights and indices are kept as texture coordinates.
void F_VertexFormatAddCustom(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t type = KKGetInt32(args, 0);
    int32_t usage = KKGetInt32(args, 1);
    // These are the types that have a size; any other would add an element of 0 bytes, and the
    // next element would get the same offset.
    if (type < 1 || type > 6) {
        KKError("vertex_format_add_custom(): illegal types");
        return;
    }
    if (usage < 1 || usage > 14) {
        KKError("vertex_format_add_custom(): illegal usage");
        return;
    }
    // They then share the numbering of texture coordinates: a texture coordinate followed by usage
    // 5 gives the semantic indices 0 and 1.
    if (usage == 5 || usage == 6)
        usage = VU_TEXCOORD;
    AddElement("vertex_format_add_custom", static_cast<uint32_t>(type), static_cast<uint32_t>(usage));
}

void F_VertexFormatEnd(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    if (g_BuildingFormat == nullptr) {
        KKError("vertex_format_end(): Can't end format, you haven't started one yet.");
        return;
    }
    VertexFormat* format = VertexFormat_Register(g_BuildingFormat);
    VertexFormat_BuildInputElements(format);
    // The table owns the format by now, so the pointer is dropped without a delete, and the next
    // begin can start afresh.
    g_BuildingFormat = nullptr;
    g_NextElementBit = 0;
    RValue_SetNumber(result, static_cast<double>(format->id));
}

void F_VertexFormatDelete(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t id = KKGetInt32(args, 0);
    // Flushed ahead of the free, while the format can still be looked up by its id.
    GR_D3D_Flush();
    // An unknown or already deleted id finds null, which VertexFormat_Free ignores.
    VertexFormat_Free(VertexFormat_Find(id));
}
