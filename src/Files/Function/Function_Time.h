#pragma once
// The script functions of time sources and call_later, and the tempo conversions.

// Registers every built-in of the family with the function registry.
void TimeSource_RegisterFunctions();
