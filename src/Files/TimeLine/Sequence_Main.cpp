#include "Files/TimeLine/Sequence_Main.h"

#include "Files/TimeLine/Sequence_Tables.h"
#include "Files/TimeLine/Sequence_Teardown.h"

// Moments and event members are not resolved yet: the sequences read need no preparing.
bool Sequence_PrepareAll()
{
    return true;
}

void Sequences_Shutdown()
{
    SequenceManager_Clear(&g_SequenceManager);
    AnimCurveManager_Clear(&g_AnimCurveManager);
}
