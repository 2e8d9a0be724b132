#pragma once
// Pages given to a heap block when it is made, while a game loads. A block of 128 KiB or more comes
// from the system as fresh pages, each of which would stop the first write into it with a fault; on
// virtual machines that keep the page tables in step by trapping, a fault costs microseconds. What
// the load asks for at this size (its tables, arrays and the rooms of the code records) it fills
// soon after, so one call that gives every page at once costs less. Outside the load, blocks take
// their pages as they are written: a block made ahead of need stays as small as what is used.

#include <cstddef>
#include <cstdint>

// From this size on a heap block made while giving is on is given its pages.
constexpr uint64_t kPagesGivenFrom = uint64_t{128} << 10;

// Gives the whole pages inside [start, start + bytes) their memory now, writable. Pages that have
// memory already keep it and their bytes. False, with nothing changed, where the system cannot.
bool MemoryPages_Give(void* start, size_t bytes);

// Gives new heap blocks their pages for its life (the load's), and stops when it ends.
class MemoryPagesGiven {
public:
    MemoryPagesGiven();
    ~MemoryPagesGiven();
    MemoryPagesGiven(const MemoryPagesGiven&) = delete;
    MemoryPagesGiven& operator=(const MemoryPagesGiven&) = delete;
};

// Whether new heap blocks are given their pages now.
bool MemoryPages_Giving();
