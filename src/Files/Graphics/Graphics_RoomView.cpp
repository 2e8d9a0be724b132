// stand-in: the least of room drawing that drawing from events needs (see the header).

#include "Files/Graphics/Graphics_RoomView.h"

#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"
#include "Files/Graphics_API/WinMetro/Graphics_MatrixM.h"
#include "Files/Room/Room_Class.h"

void GR_SetRoomView(const CRoom* room)
{
    if (room == nullptr || GR_D3D_GetDevice() == nullptr)
        return;
    GR_SetOrthoView(0, 0, static_cast<float>(room->m_width), static_cast<float>(room->m_height), 0);
}
