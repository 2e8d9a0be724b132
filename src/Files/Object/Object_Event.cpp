/*
 * Loads events, dispatches them to instances and names them for messages. PerformEventAll and
 * PerformInstanceEvent lead into PerformEvent, which decides whether the event may run now;
 * PerformEventObject then finds it on the object and calls CEvent::Execute. The current event's
 * object, type and number are globals, saved and restored around each run so that nested events
 * leave them as they were. The naming functions share static buffers, so a name built from a
 * number holds only until the next such call.
 */
#include "Files/Object/Object_Event.h"

#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Exec.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/VM_Access.h"
#include "Files/Code/VM_Error.h"
#include "Files/Code/VM_Value.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_RoomInstances.h"
#include "Files/Object/Object_IdMap.h"
#include "Files/GameFile/GameFile_Form.h"
#include "Files/Code/Variable_BuiltInTable.h"

#include <cstdarg>
#include <cstdio>
#include <iterator>

int32_t g_CurrentEventType = 0;
int32_t g_CurrentEventNumber = 0;
int32_t g_CurrentEventObject = 0;
int32_t g_EventDepth = 0;
int32_t g_EventDataMap = -1;

namespace {
// Byte offset of the code index in an action record.
constexpr uint32_t kActionCodeIndex = 32;
// Event types that run while a room change is pending: Create, Destroy, Alarm, Other, PreCreate.
constexpr uint32_t kRoomChangeTypes = 0x4087;

// Two buffers are needed because a key's name is an argument while the event's name is being
// formatted; with one, source and target would overlap.
char s_eventName[512];
char s_keyName[64];

// An event name written into the shared name buffer.
const char* EventName(const char* format, ...) __attribute__((format(printf, 1, 2)));
const char* EventName(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // A name longer than the buffer is cut off and still ends in a null.
    std::vsnprintf(s_eventName, sizeof s_eventName, format, args);
    va_end(args);
    return s_eventName;
}

// The built-in "argument_relative" cell is read and written through its accessors.
bool ArgumentRelative(int32_t id, RValue* value, bool write)
{
    // An id outside the table, such as a negative one, gives false, and Execute then leaves the
    // variable alone.
    if (id < 0 || id >= g_BuiltInVariableCount)
        return false;
    const BuiltInVariableEntry& entry = g_BuiltInVariables[id];
    if (write)
        return entry.setter != nullptr && entry.setter(nullptr, INT32_MIN, value);
    return entry.getter != nullptr && entry.getter(nullptr, INT32_MIN, value);
}
} // namespace

CEvent::~CEvent()
{
    // The event owns its code; one without code holds null, which delete accepts.
    delete m_pCode;
}

// Follows the list to its first action and takes the code index from there; further actions are
// not read. An empty list is valid and leaves the event without code.
bool CEvent::LoadFromChunk(const ByteReader& file, uint32_t actionListOffset)
{
    ByteReader list = file.At(actionListOffset);
    const uint32_t count = list.Count(4);
    const uint32_t first = count > 0 ? list.U32() : 0;
    uint32_t codeIndex = 0;
    // The index lies 32 bytes into the action record, so a first action at offset 1000 is read at
    // 1032. The offset is widened to size_t first so that the sum cannot wrap at 32 bits.
    if (!list.Ok() || (count > 0 && !file.ReadAt(size_t{first} + kActionCodeIndex, codeIndex))) {
        Form_LoadError("the action list at offset %u does not lie in the file", actionListOffset);
        return false;
    }
    // Without code tables the event still loads, but no code object is made for it.
    if (count > 0 && g_CodeTables.codeOffsets != nullptr)
        m_pCode = new CCode(static_cast<int32_t>(codeIndex), 0);
    return true;
}

bool CEvent::Execute(KKObjectBase* self, KKObjectBase* other)
{
    // Each event starts with argument_relative false, and the former value returns afterwards, so
    // an event run from inside another does not disturb the outer one's setting.
    const int32_t relativeId = VM_ArgumentRelativeId();
    RValue saved = VM_MakeValue(KIND_UNDEFINED);
    const bool haveRelative = ArgumentRelative(relativeId, &saved, false);
    if (haveRelative) {
        RValue off = VM_MakeValue(KIND_UNDEFINED);
        off.kind = KIND_BOOL;
        off.val = 0.0;
        ArgumentRelative(relativeId, &off, true);
    }
    RValue result = VM_MakeValue(KIND_UNDEFINED);
    const bool ok = Code_Execute(self, other, m_pCode, &result);
    // The code's return value is not used, but it may hold a reference, so it is freed.
    RValue_Free(&result);
    if (haveRelative)
        ArgumentRelative(relativeId, &saved, true);
    RValue_Free(&saved);
    return ok;
}

void PerformEventObject(KKObjectBase* self, KKObjectBase* other, int32_t objectIndex, int32_t type, int32_t subtype)
{
    CObject* object = Object_Data(objectIndex);
    if (object == nullptr)
        return;
    // An object without this event is normal and ends quietly, before the depth or the globals are
    // touched.
    CEvent* event = object->GetEvent(type, subtype);
    if (event == nullptr)
        return;
    // The count is raised before the test: with EVENT_MAX_DEPTH events already running, the next
    // is refused. The refused call lowers the count again, so the outer events still unwind to
    // zero.
    if (++g_EventDepth > EVENT_MAX_DEPTH) {
        KKError("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting");
        --g_EventDepth;
        return;
    }
    const int32_t savedObject = g_CurrentEventObject;
    const int32_t savedType = g_CurrentEventType;
    const int32_t savedNumber = g_CurrentEventNumber;
    // The current object is the event's owner, not the object index that was asked for.
    g_CurrentEventObject = event->m_owner;
    g_CurrentEventType = type;
    g_CurrentEventNumber = subtype;
    event->Execute(self, other);
    // The locals of each call hold the outer event's values, so restoring works at any depth of
    // nesting.
    g_CurrentEventObject = savedObject;
    g_CurrentEventType = savedType;
    g_CurrentEventNumber = savedNumber;
    --g_EventDepth;
}

// Decides whether an event may run at all. The kind test comes first because the cast to CInstance
// further down relies on it.
void PerformEvent(KKObjectBase* self, KKObjectBase* other, int32_t objectIndex, int32_t type, int32_t subtype)
{
    if (self == nullptr || self->m_objectKind != OBJECT_KIND_INSTANCE) {
        KKError("Attempt to dispatch event on non-instance object");
        return;
    }
    if (Run_RoomInstances == nullptr)
        return;
    // Clean Up runs even while a room change is pending, and only a raised error flag stops it.
    // The other types do not look at that flag here.
    if (type == EVENT_CLEANUP) {
        if (g_ErrorFlag)
            return;
    } else if (Run_PendingRoom != -1) {
        // The mask has one bit for each type: shifted by 7 it gives 0x81, whose low bit lets type
        // 7 run, while shifted by 3 it gives 0x810 and type 3 is dropped. The range test comes
        // first because a shift by a negative or too large count is undefined.
        if (type < 0 || type > EVENT_PRECREATE || ((kRoomChangeTypes >> type) & 1) == 0)
            return;
        const bool persistent = (static_cast<CInstance*>(self)->m_instanceFlags & INSTANCE_PERSISTENT) != 0;
        // During a room change an allowed type still needs a persistent instance or a persistent
        // room.
        if (!persistent && !Run_RoomInstances->m_persistent)
            return;
    }
    PerformEventObject(self, other, objectIndex, type, subtype);
}

void PerformInstanceEvent(CInstance* self, KKObjectBase* other, int32_t type, int32_t subtype)
{
    // Null is ignored quietly here, whereas PerformEvent would report it as an error.
    if (self == nullptr)
        return;
    // A struct handed in as self reaches the dispatcher's own check before any instance field is read.
    const int32_t objectIndex = self->m_objectKind == OBJECT_KIND_INSTANCE ? self->m_objectIndex : -1;
    PerformEvent(self, other, objectIndex, type, subtype);
}

void PerformEventAll(int32_t type, int32_t subtype)
{
    // A pending room change stops the whole round, including the types PerformEvent would still
    // let through.
    if (Run_PendingRoom != -1 || Run_RoomInstances == nullptr)
        return;
    for (CInstance* instance = Run_RoomInstances->m_pActiveHead; instance != nullptr;) {
        // The successor is read before the event runs, since the event's code may change this
        // instance's links.
        CInstance* next = instance->m_pRoomNext;
        if ((instance->m_instanceFlags & INSTANCE_SKIP_MASK) == 0)
            PerformEvent(instance, instance, instance->m_objectIndex, type, subtype);
        instance = next;
    }
}

const char* Event_KeyName(int32_t code)
{
    // Codes with a fixed name are handled first and return literals; only the ranges below write
    // to the shared buffer.
    switch (code) {
    case 0:
        return "<no key>";
    case 1:
        return "<any key>";
    case 8:
        return "<Backspace>";
    case 9:
        return "<Tab>";
    case 13:
        return "<Enter>";
    case 16:
        return "<Shift>";
    case 17:
        return "<Ctrl>";
    case 18:
        return "<Alt>";
    case 27:
        return "<Escape>";
    case 32:
        return "<Space>";
    case 33:
        return "<Page Up>";
    case 34:
        return "<Page Down>";
    case 35:
        return "<End>";
    case 36:
        return "<Home>";
    case 37:
        return "<Left>";
    case 38:
        return "<Up>";
    case 39:
        return "<Right>";
    case 40:
        return "<Down>";
    case 45:
        return "<Insert>";
    case 46:
        return "<Delete>";
    case 106:
        return "Keypad *";
    case 107:
        return "Keypad +";
    case 109:
        return "Keypad -";
    case 110:
        return "Keypad .";
    case 111:
        return "Keypad /";
    default:
        break;
    }
    // Digit and letter codes equal their ASCII characters, so 65 gives "A-key". In the other
    // ranges the base is subtracted: 97 gives "Keypad-1" and 112 gives "F1". Code 108 falls
    // between them and is unknown.
    if ((code >= 48 && code <= 57) || (code >= 65 && code <= 90))
        std::snprintf(s_keyName, sizeof s_keyName, "%c-key", static_cast<char>(code));
    else if (code >= 96 && code <= 105)
        std::snprintf(s_keyName, sizeof s_keyName, "Keypad-%d", code - 96);
    else if (code >= 112 && code <= 123)
        std::snprintf(s_keyName, sizeof s_keyName, "F%d", code - 111);
    else
        return "<unknown>";
    return s_keyName;
}

const char* Event_MouseName(int32_t code)
{
    static const char* const kJoystickButtons[2][8] = {
        {"Joystick 1 Button 1", "Joystick 1 Button 2", "Joystick 1 Button 3", "Joystick 1 Button 4",
         "Joystick 1 Button 5", "Joystick 1 Button 6", "Joystick 1 Button 7", "Joystick 1 Button 8"},
        {"Joystick 2 Button 1", "Joystick 2 Button 2", "Joystick 2 Button 3", "Joystick 2 Button 4",
         "Joystick 2 Button 5", "Joystick 2 Button 6", "Joystick 2 Button 7", "Joystick 2 Button 8"}};
    // Indexed directly by code, so the null entries keep the later names in place: "Joystick 1
    // Left" is 16 and "Joystick 2 Left" is 31.
    static const char* const kNames[] = {"Left Button",     "Right Button",    "Middle Button",
                                         "No Button",       "Left Pressed",    "Right Pressed",
                                         "Middle Pressed",  "Left Released",   "Right Released",
                                         "Middle Released", "Mouse Enter",     "Mouse Leave",
                                         nullptr,           nullptr,           nullptr,
                                         nullptr,           "Joystick 1 Left", "Joystick 1 Right",
                                         "Joystick 1 Up",   "Joystick 1 Down", nullptr,
                                         nullptr,           nullptr,           nullptr,
                                         nullptr,           nullptr,           nullptr,
                                         nullptr,           nullptr,           nullptr,
                                         nullptr,           "Joystick 2 Left", "Joystick 2 Right",
                                         "Joystick 2 Up",   "Joystick 2 Down"};
    static const char* const kGlobal[] = {"Glob Left Button",   "Glob Right Button",   "Glob Middle Button",
                                          "Glob Left Pressed",  "Glob Right Pressed",  "Glob Middle Pressed",
                                          "Glob Left Released", "Glob Right Released", "Glob Middle Released"};
    // The joystick buttons fill gaps in the name table and are therefore tried first: code 23
    // gives "Joystick 1 Button 3".
    if (code >= 21 && code <= 28)
        return kJoystickButtons[0][code - 21];
    if (code >= 36 && code <= 43)
        return kJoystickButtons[1][code - 36];
    // The null test sends codes in the table's remaining gaps, such as 12, on to the unknown name.
    if (code >= 0 && code < int32_t(std::size(kNames)) && kNames[code] != nullptr)
        return kNames[code];
    // Global buttons start at 50, so 52 gives "Glob Middle Button"; 59 lies between the ranges and
    // is unknown.
    if (code >= 50 && code <= 58)
        return kGlobal[code - 50];
    if (code == 60)
        return "Mouse Wheel Up";
    if (code == 61)
        return "Mouse Wheel Down";
    return "<unknown>";
}

const char* Event_OtherName(int32_t code)
{
    static const char* const kNames[] = {"Outside Room", "Intersect Boundary", "Game Start",    "Game End",
                                         "Room Start",   "Room End",           "No More Lives", "Animation End",
                                         "End Of Path",  "No More Health"};
    static const char* const kUser[] = {"User Defined 0",  "User Defined 1",  "User Defined 2",  "User Defined 3",
                                        "User Defined 4",  "User Defined 5",  "User Defined 6",  "User Defined 7",
                                        "User Defined 8",  "User Defined 9",  "User Defined 10", "User Defined 11",
                                        "User Defined 12", "User Defined 13", "User Defined 14", "User Defined 15"};
    static const char* const kOutside[] = {"Outside View 0", "Outside View 1", "Outside View 2", "Outside View 3",
                                           "Outside View 4", "Outside View 5", "Outside View 6", "Outside View 7"};
    static const char* const kBoundary[] = {"Boundary View 0", "Boundary View 1", "Boundary View 2", "Boundary View 3",
                                            "Boundary View 4", "Boundary View 5", "Boundary View 6", "Boundary View 7"};
    // Each range subtracts its first code: 12 gives "User Defined 2" and 43 gives "Outside View
    // 3". Codes between the ranges, such as 26 to 29, are unknown.
    if (code >= 0 && code <= 9)
        return kNames[code];
    if (code >= 10 && code <= 25)
        return kUser[code - 10];
    if (code == 30)
        return "Close Button";
    if (code >= 40 && code <= 47)
        return kOutside[code - 40];
    if (code >= 50 && code <= 57)
        return kBoundary[code - 50];
    if (code == 58)
        return "Animation Update";
    return "<unknown>";
}

const char* Event_AsyncName(int32_t code)
{
    static const char* const kNames[] = {"Networking", "Steam",           "Social",         "Push",
                                         "Save-Load",  "Audio Recording", "Audio Playback", "System Event"};
    // Codes 64 and 65 have no case and lie below the table's range, so they come out as unknown.
    switch (code) {
    case 60:
        return "Image Loaded";
    case 61:
        return "Sound Loaded";
    case 62:
        return "HTTP";
    case 63:
        return "Dialog";
    case 66:
        return "IAP";
    case 67:
        return "Cloud";
    default:
        break;
    }
    // The table begins at 68, so 70 gives "Social".
    if (code >= 68 && code <= 75)
        return kNames[code - 68];
    return "<unknown>";
}

// Types without a subtype in their name return literals. The others are written into the shared
// event buffer, so a caller that keeps two names must copy the first.
const char* Event_GetName(int32_t type, int32_t subtype)
{
    switch (type) {
    case EVENT_CREATE:
        return "Create Event";
    case EVENT_DESTROY:
        return "Destroy Event";
    case EVENT_ALARM:
        return EventName("Alarm Event for alarm %d", subtype);
    case EVENT_STEP:
        return EventName(" Step Event%d", subtype);
    case EVENT_COLLISION:
        // For collisions the subtype is the index of the other object, so it is shown by that
        // object's name.
        return EventName("Collision Event with object %s", Object_GetName(subtype));
    case EVENT_KEYBOARD:
        return EventName("Keyboard Event for %s Key", Event_KeyName(subtype));
    case EVENT_MOUSE:
        return EventName("Mouse Event for %s", Event_MouseName(subtype));
    case EVENT_OTHER:
        // Asynchronous events share this type and start at subtype 60: 62 gives "Async Event:
        // HTTP", while 30 gives "Other Event: Close Button".
        if (subtype >= 60)
            return EventName("Async Event: %s", Event_AsyncName(subtype));
        return EventName("Other Event: %s", Event_OtherName(subtype));
    case EVENT_DRAW:
        return "Draw Event";
    case EVENT_KEYPRESS:
        return EventName("Key Press Event for %s Key", Event_KeyName(subtype));
    case EVENT_KEYRELEASE:
        return EventName("Key Release Event for %s Key", Event_KeyName(subtype));
    case EVENT_PRECREATE:
        return "PreCreate Event";
    default:
        return "<Unknown Event>";
    }
}
