#pragma once
// The room table as a whole.

// Frees the rooms (shutdown).
void Room_FreeAll();
// The room step of game preparation; always true.
bool Room_Prepare();
