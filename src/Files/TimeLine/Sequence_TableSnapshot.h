#pragma once
// What the sequence and curve tables held before a chunk was read, so that a chunk that fails to
// load takes every object it entered out of the tables again (the collector frees them).

#include <unordered_set>

class CAnimCurve;
class CSequence;

class CurveTableSnapshot {
public:
    CurveTableSnapshot();
    // Takes every curve entered since the snapshot out of the curve table.
    void DropAddedCurves() const;

private:
    std::unordered_set<const CAnimCurve*> m_curves;
};

class SequenceTableSnapshot {
public:
    SequenceTableSnapshot();
    // Takes every sequence entered since the snapshot out of the sequence table.
    void DropAddedSequences() const;

private:
    std::unordered_set<const CSequence*> m_sequences;
};
