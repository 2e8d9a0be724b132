#pragma once
// The managed-object guard of a rollback game: while its depth is above 0 (before the game has
// started, and while drawing) managed instances may not be made or changed; the reason is the text
// of the section entered last ("No error" until one is entered).

#include <cstdint>

struct RollbackRestrictedSection {
    int32_t depth = 0;
    char reason[256] = "No error";
};

extern RollbackRestrictedSection Rollback_RestrictedSection;
