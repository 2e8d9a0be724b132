/*
 * Hands one flag to the data-structure tables, the grid built-ins and the vertex builder, so they
 * switch together.
 */
#include "Files/Function/Function_CheckedMode.h"

#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Function_Vertex.h"
#include "Files/Support/Support_Data_Structures_Tables.h"

void SetCheckedMode(bool checked)
{
    g_DsAccessChecks = checked;
    DsSetGridAccessChecks(checked);
    VertexBuilder_SetChecked(checked);
}
