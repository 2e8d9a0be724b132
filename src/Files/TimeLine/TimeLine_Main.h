#pragma once
// Timelines, sequences and animation curves as a whole.

// Compiles the timelines' moment code; false when one cannot be compiled.
bool TimeLine_Prepare();
// Prepares the sequences; false when one cannot be prepared.
bool Sequence_PrepareAll();
// Frees the sequence data, then the remaining sequence and curve stores (shutdown).
void Sequence_FreeAll();
void SequenceStores_Free();
