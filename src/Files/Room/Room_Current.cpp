#include "Files/Room/Room_Current.h"

int32_t Run_PendingRoom = -1;
CRoom* Run_CurrentRoom = nullptr;

void Room_SetCurrent(CRoom* room)
{
    Run_CurrentRoom = room;
}
