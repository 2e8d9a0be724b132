#include "Files/TimeLine/TimeLine_Main.h"

// Timelines and sequences are not in the runner yet: a game has none to prepare or free.
bool TimeLine_Prepare()
{
    return true;
}

bool Sequence_PrepareAll()
{
    return true;
}

void Sequence_FreeAll() {}
void SequenceStores_Free() {}
