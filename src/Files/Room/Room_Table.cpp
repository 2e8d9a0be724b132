#include "Files/Room/Room_Table.h"

// Rooms are not loaded by the runner yet: there is nothing to free or prepare.
void Room_FreeAll() {}

bool Room_Prepare()
{
    return true;
}
