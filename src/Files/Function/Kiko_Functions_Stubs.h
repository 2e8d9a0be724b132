#pragma once
// The deprecated in-app-purchase names and the fixed-answer stubs of other platforms' names.

#include "Files/Function/Function_PlatformStub.h"

#include <span>

// Registers the eight deprecated in-app-purchase names ("iap_status", ...).
void InitIAPFunctions();
// Registers the small fixed-answer functions and every stub name ("switch_get_operation_mode", ...).
void InitPlatformStubFunctions();
// The stub names that answer -1, and those that answer 0, whatever they are given.
std::span<const PlatformStub> PlatformStubs_AnsweringMinusOne();
std::span<const PlatformStub> PlatformStubs_AnsweringZero();
