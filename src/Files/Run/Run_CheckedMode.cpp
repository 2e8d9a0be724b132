/*
 * Passes the checked-mode switch straight to the vertex builder and keeps no state here.
 */
#include "Files/Run/Run_CheckedMode.h"

#include "Files/Buffer/Buffer_Vertex.h"

void SetCheckedMode(bool checked)
{
    VertexBuilder_SetChecked(checked);
}
