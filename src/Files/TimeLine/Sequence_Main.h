#pragma once
// The sequences and animation curves as a whole.

// Prepares the sequences; false when one cannot be prepared.
bool Sequence_PrepareAll();
// Frees the sequence data, then the remaining sequence and curve stores (shutdown).
void Sequence_FreeAll();
void SequenceStores_Free();
