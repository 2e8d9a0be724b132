#pragma once
// The release-mode switch: checked mode (on at start) binds the built-ins that check their
// arguments where a family has a fast form beside them.

// Binds the checking forms (true) or the fast forms (false).
void SetCheckedMode(bool checked);
