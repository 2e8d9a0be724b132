#include "Files/TimeLine/Sequence_Main.h"

#include "Files/TimeLine/Sequence_EvalStack.h"
#include "Files/TimeLine/Sequence_Tables.h"
#include "Files/TimeLine/Sequence_Teardown.h"

void Sequences_Shutdown()
{
    SequenceManager_Clear(&g_SequenceManager);
    AnimCurveManager_Clear(&g_AnimCurveManager);
    SequenceEvalStack_Free();
}
