/*
 * Tears the sequence system down in a fixed order: the event queues that refer to keyframes first,
 * then the two tables, the evaluation stack and finally the script prototypes.
 */
#include "Files/TimeLine/Sequence_Main.h"

#include "Files/TimeLine/Sequence_EvalStack.h"
#include "Files/TimeLine/Sequence_Events.h"
#include "Files/TimeLine/Sequence_Prototypes.h"
#include "Files/TimeLine/Sequence_Tables.h"
#include "Files/TimeLine/Sequence_Teardown.h"

void Sequences_Shutdown()
{
    // The queued events point at keyframes that go with the tables.
    Sequence_ClearMessageQueue();
    Sequence_ClearMomentQueue();
    Sequence_ClearQueuedMessages();
    SequenceManager_Clear(&g_SequenceManager);
    AnimCurveManager_Clear(&g_AnimCurveManager);
    SequenceEvalStack_Free();
    SequencePrototype_ResetAll();
}
