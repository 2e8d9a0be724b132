/*
 * Registers the script names of the vertex-buffer and vertex-format built-ins, and can later
 * change which functions stand behind some of them. The element writers come from the table of
 * VertexBuilder_Writers, whose entries pair a name and argument count with a checked and a fast
 * function. Registration binds the checked ones; VertexBuilder_SetChecked then replaces them under
 * the same names, in either direction.
 */
#include "Files/Function/Function_Vertex.h"

#include "Files/Code/Code_Function.h"
#include "Files/Graphics_API/Buffer_Vertex_Functions.h"
#include "Files/Graphics_API/Buffer_Vertex_Writers.h"
#include "Files/Graphics_API/Graphics_VertexFormat_Functions.h"

void InitVertexBufferFunctions()
{
    int32_t count = 0;
    const VertexWriterBinding* writers = VertexBuilder_Writers(&count);
    Function_Add("vertex_create_buffer", F_VertexCreateBuffer, 0);
    Function_Add("vertex_create_buffer_ext", F_VertexCreateBufferExt, 1);
    Function_Add("vertex_delete_buffer", F_VertexDeleteBuffer, 1);
    Function_Add("vertex_begin", F_VertexBegin, 2);
    Function_Add("vertex_end", F_VertexEnd, 1);
    for (int32_t i = 0; i < count; i++)
        Function_Add(writers[i].name, writers[i].checked, writers[i].argc);
    Function_Add("vertex_submit", F_VertexSubmit, 3);
    Function_Add("vertex_freeze", F_VertexFreeze, 1);
    Function_Add("vertex_get_number", F_VertexGetNumber, 1);
    Function_Add("vertex_get_buffer_size", F_VertexGetBufferSize, 1);
    Function_Add("vertex_create_buffer_from_buffer", F_VertexCreateBufferFromBuffer, 2);
    Function_Add("vertex_create_buffer_from_buffer_ext", F_VertexCreateBufferFromBufferExt, 4);
}

// Other names, such as vertex_begin, keep the one function they were registered with.
void VertexBuilder_SetChecked(bool checked)
{
    int32_t count = 0;
    const VertexWriterBinding* writers = VertexBuilder_Writers(&count);
    // This walks the same table as the registration, so a writer added to the table is covered in
    // both places.
    for (int32_t i = 0; i < count; i++)
        Function_Replace(writers[i].name, checked ? writers[i].checked : writers[i].fast);
    // These two are not in the writer table, so each needs its own line here.
    Function_Replace("vertex_submit", checked ? F_VertexSubmit : F_VertexSubmitFast);
    Function_Replace("vertex_freeze", checked ? F_VertexFreeze : F_VertexFreezeFast);
}

void InitVertexFormatFunctions()
{
    Function_Add("vertex_format_begin", F_VertexFormatBegin, 0);
    Function_Add("vertex_format_add_position", F_VertexFormatAddPosition, 0);
    Function_Add("vertex_format_add_position_3d", F_VertexFormatAddPosition3d, 0);
    Function_Add("vertex_format_add_colour", F_VertexFormatAddColour, 0);
    // Both spellings share one function, as textcoord and texcoord do below.
    Function_Add("vertex_format_add_color", F_VertexFormatAddColour, 0);
    Function_Add("vertex_format_add_normal", F_VertexFormatAddNormal, 0);
    Function_Add("vertex_format_add_textcoord", F_VertexFormatAddTexcoord, 0);
    Function_Add("vertex_format_add_texcoord", F_VertexFormatAddTexcoord, 0);
    Function_Add("vertex_format_add_custom", F_VertexFormatAddCustom, 2);
    Function_Add("vertex_format_end", F_VertexFormatEnd, 0);
    Function_Add("vertex_format_delete", F_VertexFormatDelete, 1);
}
