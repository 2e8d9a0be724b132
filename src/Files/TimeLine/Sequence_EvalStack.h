#pragma once
// The evaluation stack: the objects from the played sequence down to the track, keyframe and key
// being evaluated. Its contents at a moment identify one occurrence of a key (the key path).

#include <cstdint>

class KKObjectBase;

struct SequenceEvalStack {
    int32_t count = 0;
    int32_t capacity = 0; // doubles from 1
    KKObjectBase** items = nullptr;
};

extern SequenceEvalStack g_SequenceEvalStack;

void SequenceEvalStack_Push(KKObjectBase* object);
// Never takes the count below 0.
void SequenceEvalStack_Pop();
bool SequenceEvalStack_Contains(const KKObjectBase* object);
// Frees the storage (shutdown).
void SequenceEvalStack_Free();
