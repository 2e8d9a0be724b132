#pragma once
// Appending to a string that only one value holds, in place: `s += "ab"` in a loop then grows one
// text geometrically instead of copying the whole string on every step.

struct RefString;

// Appends the text to the record's own text, growing its storage when needed (at least doubling).
// False, with the record unchanged, when the record has no text of this allocator's, the length
// would not fit or the storage cannot grow. The caller makes sure no other value holds the record.
bool VM_AppendInPlace(RefString* record, const char* text);
