#include "Files/Object/Object_Main.h"

#include "Files/Object/Object_Class.h"

// Collision pairs are not kept by the runner yet.
void CollisionPairs_Free() {}

bool Object_Prepare()
{
    Object_PrintCount();
    return true;
}
