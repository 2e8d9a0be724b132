// The room built-ins: rooms made at run time and their stored settings changed; a change takes
// effect when the room next starts.

#include "Files/Code/Code_Array_Build.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_InstanceRef.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Resource_Family.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Platform/MemoryManager.h"

#include <cstdint>

namespace {
// Edits the stored settings of rooms and adds rooms and instance records at run time. ArgRoom
// turns argument 0 into a room and ArgView goes on to one of its views; both give null when there
// is no match. Setters then do nothing, while readers answer with a fixed fallback. Values go
// straight into the CRoom or RoomView fields, mostly without range checks, and InitRoomFunctions
// registers the view built-ins only for newer games.
constexpr uint32_t kViewCount = 8;

// Null when the index names no room, so callers have to test the pointer before using it.
CRoom* ArgRoom(RValue* args)
{
    return Room_Data(KKGetInt32(args, 0));
}

// The view of the room named by the second argument; null for a missing room or a view outside 0-7.
RoomView* ArgView(RValue* args)
{
    CRoom* room = ArgRoom(args);
    // The unsigned cast lets one comparison cover both ends: -1 becomes 4294967295, which is not
    // below 8, and is refused just like 8 itself.
    const uint32_t view = static_cast<uint32_t>(KKGetInt32(args, 1));
    return room != nullptr && view < kViewCount ? &room->m_views[view] : nullptr;
}

void F_RoomExists(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, Room_Exists(KKGetInt32(args, 0)) ? 1.0 : 0.0);
}

void F_RoomGetName(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    KKSetString(result, Room_GetName(KKGetInt32(args, 0)));
}

void F_RoomAdd(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, Room_Add());
}

void F_RoomDuplicate(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, Room_Duplicate(KKGetInt32(args, 0)));
}

// Both indices are passed on in the order given, and a failure is reported as an error; no result
// is written either way.
void F_RoomAssign(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (!Room_Assign(KKGetInt32(args, 0), KKGetInt32(args, 1)))
        KKError("Error assigning a room.");
}

// One body for width and height, with the field chosen at compile time. The number is stored as
// given, so zero and negative sizes are not filtered here.
template <int32_t CRoom::*Field> void F_RoomSetSize(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (CRoom* room = ArgRoom(args))
        room->*Field = KKGetInt32(args, 1);
}

void F_RoomSetPersistent(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (CRoom* room = ArgRoom(args))
        room->m_persistent = KKGetBool(args, 1);
}

void F_RoomSetCaption(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    CRoom* room = ArgRoom(args);
    if (room == nullptr)
        return;
    const char* caption = KKGetString(args, 1);
    // The room owns its caption, so the old text is released before the pointer is overwritten;
    // otherwise it would leak.
    MemoryManager::Free(room->m_pCaption);
    // Stores a private copy, because the argument's text belongs to the argument. A null text
    // becomes an empty string, so the field does not end up null for that reason.
    room->m_pCaption = KKStrDup(caption != nullptr ? caption : "");
}

void F_RoomSetBackgroundColour(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    CRoom* room = ArgRoom(args);
    if (room == nullptr)
        return;
    // The cast keeps the bits of the number: -1 is stored as 0xFFFFFFFF. Argument 2 decides
    // separately whether the colour is shown, so a colour can be stored while switched off.
    room->m_colour = static_cast<uint32_t>(KKGetInt32(args, 1));
    room->m_showColour = KKGetBool(args, 2);
}

void F_RoomSetViewEnabled(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (CRoom* room = ArgRoom(args))
        room->m_viewsEnabled = KKGetBool(args, 1);
}

// Arguments 0 and 1 choose the view, 2 is its visibility and 3 to 6 are the port's x, y, width and
// height. All five settings are replaced together; a missing room or view changes nothing.
void F_RoomSetViewport(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    RoomView* view = ArgView(args);
    if (view == nullptr)
        return;
    view->visible = KKGetBool(args, 2);
    view->xport = KKGetInt32(args, 3);
    view->yport = KKGetInt32(args, 4);
    view->wport = KKGetInt32(args, 5);
    view->hport = KKGetInt32(args, 6);
}

// The array has the order of the setter's arguments, so element i matches argument i + 2 of
// room_set_viewport.
void F_RoomGetViewport(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const RoomView* view = ArgView(args);
    if (view == nullptr) {
        // A missing room or view still gives five elements, so a script can index the array
        // without checking it first. The zeros look the same as a hidden view of no size.
        CreateArrayOfReals(result, 5, 0.0, 0.0, 0.0, 0.0, 0.0);
        return;
    }
    CreateArrayOfReals(result, 5, view->visible ? 1.0 : 0.0, double(view->xport), double(view->yport),
                       double(view->wport), double(view->hport));
}

void F_RoomGetCamera(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const RoomView* view = ArgView(args);
    // The answer is -1 when the room or view is missing, and otherwise the stored id.
    RValue_SetNumber(result, view != nullptr ? view->cameraId : -1.0);
}

// The id is stored without checking that such a camera exists.
void F_RoomSetCamera(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (RoomView* view = ArgView(args))
        view->cameraId = KKGetInt32(args, 2);
}

// The remaining arguments are read only when the room exists. Without a room the id is -1, and it
// still goes through Instance_MakeReference, so both cases set the result by the same route.
void F_RoomInstanceAdd(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    CRoom* room = ArgRoom(args);
    const int32_t id =
        room != nullptr ? CRoom::AddInstanceRecord(room, KKGetFloat(args, 1), KKGetFloat(args, 2), KKGetInt32(args, 3))
                        : -1;
    Instance_MakeReference(result, id);
}

// The room's stored instances stay.
void F_RoomInstanceClear(RValue*, CInstance*, CInstance*, int32_t, RValue*) {}
} // namespace

// Both spellings of the background colour name lead to the same handler.
void InitRoomFunctions()
{
    Function_Add("room_exists", F_RoomExists, 1);
    Function_Add("room_get_name", F_RoomGetName, 1);
    Function_Add("room_add", F_RoomAdd, 0);
    Function_Add("room_duplicate", F_RoomDuplicate, 1);
    Function_Add("room_assign", F_RoomAssign, 2);
    Function_Add("room_set_width", F_RoomSetSize<&CRoom::m_width>, 2);
    Function_Add("room_set_height", F_RoomSetSize<&CRoom::m_height>, 2);
    Function_Add("room_set_persistent", F_RoomSetPersistent, 2);
    Function_Add("room_set_caption", F_RoomSetCaption, 2);
    Function_Add("room_set_background_color", F_RoomSetBackgroundColour, 3);
    Function_Add("room_set_background_colour", F_RoomSetBackgroundColour, 3);
    Function_Add("room_set_view_enabled", F_RoomSetViewEnabled, 2);
    // Older games do not get these four names, while the other room built-ins are registered for
    // all games.
    if (Runner_IsNewerGame()) {
        Function_Add("room_set_viewport", F_RoomSetViewport, 7);
        Function_Add("room_get_viewport", F_RoomGetViewport, 2);
        Function_Add("room_get_camera", F_RoomGetCamera, 2);
        Function_Add("room_set_camera", F_RoomSetCamera, 3);
    }
    Function_Add("room_instance_add", F_RoomInstanceAdd, 4);
    Function_Add("room_instance_clear", F_RoomInstanceClear, 1);
}
