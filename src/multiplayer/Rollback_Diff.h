#pragma once
// The report of where two saved states differ, for a sync test that found a mismatch: the first
// differing byte, then field by field over detached copies of both states' instances, down to each
// differing value. Numbers are compared in double precision, so no divergence hides below a float.

#include <string>
#include <unordered_set>

struct RollbackDiffContext {
    std::unordered_set<const void*> visited;
};

void Rollback_DiffStates(RollbackDiffContext& context, const unsigned char* orig, int origLength,
                         const unsigned char* rollback, int rollbackLength);
