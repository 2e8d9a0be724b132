#pragma once
// The sequences and animation curves as a whole.

// Prepares the sequences; false when one cannot be prepared.
bool Sequence_PrepareAll();
// Empties the sequence, instance and curve tables (shutdown); the collector then frees the objects.
void Sequences_Shutdown();
