#pragma once
// The runner interface: a table of 94 addresses of runner operations (752 bytes) handed to every
// native library that exports the initialisation function, so that it can read script arguments,
// build values, raise errors, make ds_maps and asynchronous events, use buffers, files and HTTP
// without linking against the runner. Its layout is a binary interface: the slots' order, their
// width (8 bytes) and their argument lists are fixed.

#include <cstddef>
#include <cstdint>

constexpr int32_t RUNNER_INTERFACE_SLOTS = 94;

struct KKRunnerInterface {
    void* slots[RUNNER_INTERFACE_SLOTS];
};
static_assert(sizeof(KKRunnerInterface) == 752, "the runner interface is 94 slots of 8 bytes");

// Fills the whole table.
void Extension_FillRunnerInterface(KKRunnerInterface* table);
// Fills a fresh table and calls a library's initialisation export (a DLL_RFunction) with its
// address and size; the table need not outlive the call.
struct DLL_RFunction;
void Extension_HandRunnerInterface(const DLL_RFunction* initialise);
