#include "Files/Room/Room_Main.h"

// Rooms are not in the runner yet: there is nothing to free or prepare.
void Room_FreeAll() {}

bool Room_Prepare()
{
    return true;
}
