#pragma once
// The object types at preparation.

// The object step of game preparation: prints the number of object types; always true.
bool Object_Prepare();
