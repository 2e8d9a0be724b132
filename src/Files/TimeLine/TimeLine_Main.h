#pragma once
// Timelines: lists of moments (a step time and the code that runs then) that instances follow as
// their timeline position advances, the timeline table with the "TMLN" chunk loader, and the
// per-step advance. A moment holds an event record (an even value, the record's address) or a
// script reference (script index x 2 + 1).

#include <cstdint>
#include <vector>

class ByteReader;
struct FormChunk;
class CEvent;
class KKObjectBase;

class CTimeLine {
public:
    CTimeLine() = default;
    CTimeLine(const CTimeLine&) = delete;
    CTimeLine& operator=(const CTimeLine&) = delete;
    virtual ~CTimeLine();

    // Reads the entry at the file offset of the file; false with a load error when any
    // part of it lies outside the file. The name's offset is left in nameOffset.
    bool LoadFromChunk(const ByteReader& file, uint32_t entryOffset, uint32_t* nameOffset);

    int32_t GetMomentCount() const { return static_cast<int32_t>(m_moments.size()); }
    // The moment value, 0 outside the moments.
    uint64_t GetEvent(int32_t index) const;
    // The moment's time, 0 outside the moments.
    int32_t GetTime(int32_t index) const;
    int32_t FindMoment(int32_t time) const;
    // First index whose time is at least the value (the count when none; 0 when empty).
    int32_t FindMomentAfter(double time) const;
    // Last index whose time is at most the value (-1 when none).
    int32_t FindMomentBefore(double time) const;
    void AddMomentScript(int32_t time, int32_t script);
    void SetMomentScript(int32_t time, int32_t script);
    // Removes the moment with exactly that time; the later moments move down one place.
    void ClearMoment(int32_t time);
    void Clear();

private:
    std::vector<uint64_t> m_moments;
    std::vector<int32_t> m_times;
};

// Empties the table and its names, before the "TMLN" chunk is read.
void TimeLine_Init();
// The "TMLN" loader. Bad data is a load error; the table is then left empty.
bool TimeLine_Load(const FormChunk& chunk);
CTimeLine* TimeLine_Data(int32_t index);
bool TimeLine_Exists(int32_t index);
const char* TimeLine_GetName(int32_t index);
int32_t TimeLine_Find(const char* name);
int32_t TimeLine_Count();
// The slots that hold a timeline (empty entries and deleted ones left out).
int32_t TimeLine_CountUsed();
int32_t TimeLine_Add();
bool TimeLine_Delete(int32_t index);
void TimeLine_Free();

void PerformTimelineMoment(KKObjectBase* self, KKObjectBase* other, int32_t timelineIndex, int32_t momentIndex);
// Advances every running timeline of the current room's active instances by one step.
void TimeLine_Step();
