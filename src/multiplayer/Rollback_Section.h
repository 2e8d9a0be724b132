#pragma once
// stand-in: the least of the rollback layer's restricted section that instance creation reads: its depth
// (above 0 while managed objects may not be made or changed) and the reason text of the section
// entered last ("No error" until one is entered). Rollback sessions are not here yet.

#include <cstdint>

struct RollbackRestrictedSection {
    int32_t depth = 0;
    char reason[256] = "No error";
};

extern RollbackRestrictedSection Rollback_RestrictedSection;
