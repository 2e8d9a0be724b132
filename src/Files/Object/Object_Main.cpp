#include "Files/Object/Object_Main.h"

#include "Files/Base/Console.h"

// Object types are not in the runner yet, so a game has none.
void CollisionPairs_Free() {}
void Object_FreeAll() {}

bool Object_Prepare()
{
    ErrorConsole->Output("Preparing %d objects:\n", 0);
    return true;
}
