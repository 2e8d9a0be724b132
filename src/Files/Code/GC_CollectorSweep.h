#pragma once
// The collection's passes after marking: dispose methods of dead objects, the sweep that frees
// them, and the promotion and compaction of the object table.

#include <cstdint>

// The incremental range with the live bitmap of a finished mark.
struct GCSweepRange {
    const uint32_t* bitmap; // one bit per object-table slot
    int32_t low;            // slots [low, high)
    int32_t high;
    int32_t generation; // objects above it are not collected
};

// Calls the dispose method of every dead object of the range not yet disposed and marks it
// disposed; when the main thread frees, also a plain struct's own "dispose". True when any ran:
// the collection must then start over, as the methods may have made dead objects reachable.
bool GC_DisposePass(const GCSweepRange& range, bool mainThreadFrees);
// Frees the dead objects of the range: each leaves the object sets of generations 0 to g, its weak
// references are cleared and it leaves the object table. Method objects are freed at once; the
// others go to the thread's work list, or with no thread are freed into the release list, which
// is then processed. Stops once liveCount objects were seen. Returns the count freed.
int32_t GC_Sweep(const GCSweepRange& range, int32_t liveCount, bool threadFrees);
// After a collection of g: generations below g - 1 move up one (objects and object sets), and the
// object table is compacted over the slot ranges of generations 0 to g.
void GC_PromoteAndCompact(int32_t generation);
