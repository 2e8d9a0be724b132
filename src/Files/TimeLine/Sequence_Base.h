#pragma once
// The common base of every sequence object (sequences, tracks, keyframes, keys, instances, curves,
// evaluation nodes): a collector object with change serials, so that a change anywhere below a
// sequence is found by comparing serials instead of by notifications.

#include "Files/Code/Code_Object.h"

#include <cstdint>

// Object kinds of the sequence classes (the kind field of the object).
enum SequenceObjectKind : int32_t {
    OBJECT_KIND_SEQUENCE = 8,
    OBJECT_KIND_SEQUENCE_INSTANCE = 9,
    OBJECT_KIND_SEQUENCE_TRACK = 10,
    OBJECT_KIND_ANIMCURVE = 11,
    OBJECT_KIND_ANIMCURVE_CHANNEL = 12,
    OBJECT_KIND_ANIMCURVE_POINT = 13,
    OBJECT_KIND_SEQUENCE_KEYFRAME_STORE = 14,
    OBJECT_KIND_SEQUENCE_KEYFRAME = 15,
    OBJECT_KIND_SEQUENCE_KEY = 16,
    OBJECT_KIND_SEQUENCE_EVAL_NODE = 18,
};

// Only the classes below it are made: each gives the object its kind, and the collector would take
// an object left at the plain struct kind for one of its pooled structs.
class CSequenceBaseClass : public KKObjectBase {
public:
    ~CSequenceBaseClass() override;

    // Release by the collector: the contents, then the object itself.
    void Free(bool keepStorage) override;
    void FreeWithContext(bool keepStorage, GCReleaseList* list) override;

    // Raises changeSerial to the highest serial of the changed children; nothing without children.
    virtual void CollectChildChanges(int32_t serial);
    // Gathers the children's changes once per counter value, then: changeSerial > serial.
    virtual bool IsChangedSince(int32_t serial);
    // Stamps the object with the current counter and moves the counter on; returns the new counter.
    virtual int32_t MarkChanged();

    int32_t changeSerial;
    int32_t collectedSerial;

protected:
    // Enters the object into the collector's object table and gives it a serial of its own.
    CSequenceBaseClass();
    // changeSerial becomes the child's when the child changed after `since` and is later.
    void GatherChildChange(CSequenceBaseClass* child, int32_t since);
};

// The global change counter (starts at 1).
uint32_t Sequence_GetChangeSerial();
// The counter, which is then incremented.
uint32_t Sequence_NextChangeSerial();

// Pushes a child on the collector's mark stack when it is not null.
void Sequence_MarkChild(KKObjectBase* child);
