#pragma once
// Removing single objects from the id tables and emptying the tables. A removed object only stops
// being a root: the collector frees it once nothing references it.

struct AnimCurveManager;
struct SequenceManager;
class CAnimCurve;
class CSequence;
class CSequenceInstance;

// Each takes the object out of its table (when there) and drops its root; null does nothing.
void SequenceManager_Destroy(SequenceManager* manager, CSequence* sequence);
void AnimCurveManager_Destroy(AnimCurveManager* table, CAnimCurve* curve);
void SequenceInstance_Destroy(SequenceManager* manager, CSequenceInstance* instance);

// Drops the root of every sequence and instance and empties both tables.
void SequenceManager_Clear(SequenceManager* manager);
// Drops the root of every curve and empties the curve table.
void AnimCurveManager_Clear(AnimCurveManager* table);
