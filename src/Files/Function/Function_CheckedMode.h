#pragma once
// The release-mode switch: in checked mode (the start) the fast-path built-ins that have an
// argument-checking form serve through it; release mode swaps in the forms that skip the checks.

// Turns checked mode on or off.
void SetCheckedMode(bool checked);
