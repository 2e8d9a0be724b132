#pragma once
// Skeleton records that the events of a pose may delete under it: posing raises the owner's Animation
// Event and Animation Update, whose code may change the instance's sprite (dropping its skeleton) or
// delete the sprite (and the skeleton data the pose reads). Such a record counts the poses and draws
// using it (its `uses`) and, deleted while in use, goes when the last use ends (`deleteWhenUnused`).

// Deletes a record made with new, now or, while it is in use, when the last use ends.
template <class Record> void Skeleton_DeleteWhenUnused(Record* record)
{
    if (record == nullptr)
        return;
    if (record->uses > 0)
        record->deleteWhenUnused = true;
    else
        delete record;
}

// Marks a record in use for its lifetime (nothing for null).
template <class Record> class SkeletonHold {
public:
    explicit SkeletonHold(Record* record) : m_record(record)
    {
        if (m_record != nullptr)
            ++m_record->uses;
    }
    ~SkeletonHold()
    {
        if (m_record != nullptr && --m_record->uses == 0 && m_record->deleteWhenUnused)
            delete m_record;
    }
    SkeletonHold(const SkeletonHold&) = delete;
    SkeletonHold& operator=(const SkeletonHold&) = delete;

private:
    Record* m_record;
};
