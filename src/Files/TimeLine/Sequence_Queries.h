#pragma once
// Lookups of the sequence and curve tables by index and by name, for the asset functions.

#include <cstdint>

class CAnimCurve;
class CSequence;

// The index lies in the table and its slot holds a sequence.
bool SequenceManager_Exists(int32_t index);
// The index of the first sequence in slot order with exactly that name; -1 when none.
int32_t SequenceManager_Find(const char* name);
// The sequence's name; null for an empty slot or an index outside the table.
const char* SequenceManager_GetName(int32_t index);
// The sequence stands in one of the table's slots.
bool SequenceManager_Contains(const CSequence* sequence);

bool AnimCurveManager_Exists(int32_t index);
int32_t AnimCurveManager_Find(const char* name);
const char* AnimCurveManager_GetName(int32_t index);
bool AnimCurveManager_Contains(const CAnimCurve* curve);
