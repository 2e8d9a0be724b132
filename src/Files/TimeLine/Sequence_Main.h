#pragma once
// The sequences and animation curves as a whole.

// Empties the sequence, instance and curve tables and frees the evaluation stack (shutdown); the
// collector then frees the objects.
void Sequences_Shutdown();
