#pragma once
// Where the loop-forms programs keep their values: the slots of their locals, self and global
// variables, the struct's fields and methods, the check's built-in and scripts, the strings they
// use; the generator writes programs over them and the check reads them back.

#include "VM_LoopOutcome.h"

#include <cstdint>

namespace vmrun::loopforms {
constexpr int32_t W = 100004;
constexpr int32_t kLocals[] = {X, Y, Z, W};
constexpr int32_t kSelfOnly[] = {100005, 100006};
constexpr int32_t kGlobals[] = {100007, 100008};
// Locals beside the four: an index into the array local, the array, and the struct; at the end
// they are copied into self variables of their own.
constexpr int32_t kIndex = 100005, kArray = 100006, kStruct = 100007;
constexpr int32_t kMoreLocals[] = {kIndex, kArray, kStruct};
constexpr int32_t kMoreCopies[] = {100013, 100014, 100015};
// The self variable that now and then holds the array too, which no statement reads.
constexpr int32_t kArrayHolder = 100016;
// The self variable that holds a new struct at the start of each run, and the struct's fields:
// the first set then, the second not yet, the third named like a built-in variable.
constexpr int32_t kStructSource = 100009;
constexpr int32_t kFields[] = {100021, 100022, 3};
// The struct's two method fields, "loop_sum" and "loop_less" as methods, set at the start of each run.
constexpr int32_t kMethodFields[] = {100023, 100024};
// The one built-in the check registers, id 0: "loop_pick"; and its two scripts, "loop_sum"
// (argument0 + argument1) and "loop_less" (argument0 - 0.5).
constexpr int32_t kPick = 0;
constexpr int32_t kScripts[] = {100000, 100001};
const char* const kScriptNames[] = {"loop_sum", "loop_less"};
constexpr int32_t kSelfScope = -1, kGlobalScope = -5, kLocalScope = -7, kTargetScope = -9;
constexpr uint32_t S = 6;
// Strings the constants take, then the name of a property the struct has and of one it has not,
// the keys of "in".
const char* const kStrings[] = {"ab", "12", "", "loop_key", "loop_gone"};
constexpr uint32_t kConstantStrings = 3;
constexpr int32_t kPresentKey = 3, kAbsentKey = 4;
const char* const kLocalNames[] = {"x", "y", "z", "w"};
// Rounds that the loops of a program run at most, all nesting multiplied; a round takes at most two
// branches, well inside the pump budget.
constexpr int64_t kRoundBudget = 12000;

} // namespace vmrun::loopforms
