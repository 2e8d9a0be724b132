#include "Files/TimeLine/Sequence_Main.h"

// Sequences are not in the runner yet: a game has none to prepare or free.
bool Sequence_PrepareAll()
{
    return true;
}

void Sequence_FreeAll() {}
void SequenceStores_Free() {}
