// The built-in global variables: the running script's arguments, special values, the current room
// and its settings, input state, score, lives and health, the clock, the event being run,
// directories and engine facts; then the os_/browser_ and rollback variables.
#include "Files/Background/Asset/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Base/Console.h"
#include "Files/Base/Date.h"
#include "Files/Code/Code_Access.h"
#include "Files/Code/Code_Element.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_ErrorText.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_String.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Font/Font_Main.h"
#include "Files/Function/Function_BuiltInVariables.h"
#include "Files/GameFile/GameFile_General.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics_API/Graphics_Surface.h"
#include "Files/IO/IO_Input.h"
#include "Files/IO/IO_Keyboard.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Current.h"
#include "Files/Room/Room_GameSpeed.h"
#include "Files/Room/Room_Main.h"
#include "Files/Support/Support_GameFolders.h"
#include "Files/Support/Support_OS.h"
#include "Files/Variable/Variable_Convert.h"
#include "Files/Variable/Variable_GlobalPaths.h"
#include "Files/Variable/Variable_State.h"
#include "Host/Entry/ModulePath.h"
#include "Host/Os/Clock.h"
#include "Host/Os/TempDirectory.h"
#include "Platform/MemoryManager.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <type_traits>

namespace {
// One slot for each of the names argument0 to argument15; also the limit that writes through
// argument[] are held to.
constexpr int32_t kArgumentSlots = 16;

// Getters and setters return true when the access succeeded and false when it failed, so a getter
// can end by returning this call. Their instance parameter is left unnamed because these values
// belong to the game, not to an instance.
bool Number(RValue* out, double number)
{
    Variable_SetNumber(out, number);
    return true;
}

bool Text(RValue* out, const char* text)
{
    Variable_SetString(out, text);
    return true;
}

// A new reference to a kept caption (empty text when none).
bool Caption(RValue* out, RefString* caption)
{
    if (caption == nullptr)
        return Text(out, "");
    // The count goes up before out is cleared, so the record survives even if out held a reference
    // to the same one. From here on out owns the new reference.
    caption->Inc();
    RValue_SetUndefined(out);
    out->pRefString = caption;
    out->kind = KIND_STRING;
    return true;
}

// A string value's record is shared; any other value leaves no caption.
void StoreCaption(RefString** caption, const RValue* value)
{
    // The new record is counted before the old one is released. When both are the same record, its
    // count goes up and back down instead of touching zero in between.
    RefString* next = nullptr;
    if ((value->kind & KIND_MASK) == KIND_STRING && value->pRefString != nullptr) {
        next = value->pRefString;
        next->Inc();
    }
    if (*caption != nullptr)
        (*caption)->Release();
    *caption = next;
}

// Arguments.
bool GV_ArgumentRelative(CInstance*, int32_t, RValue* o)
{
    return Number(o, g_ArgumentRelative ? 1.0 : 0.0);
}

bool GV_Argument(CInstance*, int32_t index, RValue* o)
{
    // With two arguments given, argument[0] and argument[1] can be read, while argument[2], a
    // negative index or a call outside any script raises the error.
    if (index < 0 || index >= g_ArgCount || g_pArgs == nullptr) {
        KKError("illegal access of argument, argument is not provided to script");
        return false;
    }
    RValue_Copy(o, &g_pArgs[index]);
    return true;
}

bool SV_Argument(CInstance*, int32_t index, RValue* v)
{
    // A write is more lenient than a read: with three arguments, writing argument[5] changes
    // nothing and still succeeds, where reading it raises an error.
    const int32_t n = Variable_IndexClamp(index, kArgumentSlots);
    // Only arguments the script was given exist; a write past them has nowhere to go.
    if (g_pArgs == nullptr || n >= g_ArgCount)
        return true;
    RValue_Copy(&g_pArgs[n], v);
    return true;
}

// N is fixed at compile time, which gives argument0 to argument15 a getter each without any lookup
// by name.
template <int N> bool GV_ArgumentN(CInstance*, int32_t index, RValue* o)
{
    // A named argument that was not passed reads as undefined, without the error that argument[]
    // raises. Scripts can use this to detect optional arguments.
    if (g_pArgs == nullptr || g_ArgCount <= N) {
        Variable_SetKind(o, KIND_UNDEFINED, 0);
        return true;
    }
    // Without an index the whole argument is copied. With one, as in argument0[2], the argument is
    // taken as an array and its element is read.
    if (index == ARRAY_INDEX_NO_INDEX) {
        RValue_Copy(o, &g_pArgs[N]);
        return true;
    }
    return RValue_GetElement(o, &g_pArgs[N], nullptr, index, false, false);
}

template <int N> bool SV_ArgumentN(CInstance*, int32_t index, RValue* v)
{
    if (g_pArgs == nullptr || g_ArgCount <= N)
        return true;
    // The index goes on as it came, the no-index marker included, so telling a plain write from an
    // element write is left to RValue_SetElement.
    RValue_SetElement(&g_pArgs[N], v, nullptr, index);
    return true;
}

bool GV_ArgumentCount(CInstance*, int32_t, RValue* o)
{
    return Number(o, g_ArgCount);
}

// Special values.
bool GV_DebugMode(CInstance*, int32_t, RValue* o)
{
    // The setting is kept inverted and only its lowest bit counts: 0 reads as debug mode 1, and 1
    // reads as 0.
    return Number(o, (g_GeneralSettings.debuggerDisabled & 1) == 0 ? 1.0 : 0.0);
}
bool GV_PointerInvalid(CInstance*, int32_t, RValue* o)
{
    // A payload of -1 has all bits set, which keeps this pointer distinct from pointer_null and
    // its payload of 0.
    Variable_SetKind(o, KIND_PTR, -1);
    return true;
}
bool GV_PointerNull(CInstance*, int32_t, RValue* o)
{
    Variable_SetKind(o, KIND_PTR, 0);
    return true;
}
bool GV_Undefined(CInstance*, int32_t, RValue* o)
{
    Variable_SetKind(o, KIND_UNDEFINED, 0);
    return true;
}
bool GV_NaN(CInstance*, int32_t, RValue* o)
{
    // The payload is the raw bit pattern of a double: all exponent bits and the top fraction bit
    // set make a quiet NaN.
    Variable_SetKind(o, KIND_NUMBER, 0x7FF8000000000000ll);
    return true;
}
bool GV_Infinity(CInstance*, int32_t, RValue* o)
{
    return Number(o, std::numeric_limits<double>::infinity());
}

// Rooms.
bool GV_Room(CInstance*, int32_t, RValue* o)
{
    return Number(o, Run_CurrentRoomIndex);
}
bool SV_Room(CInstance*, int32_t, RValue* v)
{
    const int32_t room = Variable_Rounded(v);
    // While the game ends the change is refused without an error.
    const bool ending = Run_PendingRoom == RUN_ROOM_EXIT || Run_PendingRoom == RUN_ROOM_END_GAME;
    // The request is passed on before the index is checked. An index without a room makes the
    // setter report failure afterwards, unless the game was already ending.
    Command_RoomGoto(room);
    return ending || Room_Exists(room);
}
bool GV_RoomFirst(CInstance*, int32_t, RValue* o)
{
    return Number(o, Room_First());
}
bool GV_RoomLast(CInstance*, int32_t, RValue* o)
{
    return Number(o, Room_Last());
}

bool GV_TransitionKind(CInstance*, int32_t, RValue* o)
{
    return Number(o, Run_TransitionKind);
}
bool SV_TransitionKind(CInstance*, int32_t, RValue* v)
{
    Run_TransitionKind = Variable_Rounded(v);
    DebugConsole.Output("BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn "
                        "SV_TransitionKind() .\n");
    Run_TransitionKind = 0;
    return true;
}
bool GV_Zero(CInstance*, int32_t, RValue* o)
{
    // Stands in for variables that have a name but no state of their own, such as transition_steps
    // and event_action.
    return Number(o, 0.0);
}
bool SV_Ignore(CInstance*, int32_t, RValue*)
{
    // Accepts the write and drops it. Returning true lets the script carry on as if it had been
    // stored.
    return true;
}

// Score, lives and health.
bool GV_Score(CInstance*, int32_t, RValue* o)
{
    return Number(o, g_GameGlobals.score);
}
bool SV_Score(CInstance*, int32_t, RValue* v)
{
    g_GameGlobals.score = Variable_Rounded(v);
    return true;
}
bool GV_Lives(CInstance*, int32_t, RValue* o)
{
    return Number(o, g_GameGlobals.lives);
}
bool SV_Lives(CInstance*, int32_t, RValue* v)
{
    // The old value is kept so that only the drop from at least 1 to 0 or below runs the event.
    // Going from 3 to 0 fires it; going from 0 to -1 does not.
    const int32_t old = g_GameGlobals.lives;
    // Stored before the event runs, so its handlers see the new count. A handler that writes 0
    // again does not restart the event, since the old value is then already below 1.
    g_GameGlobals.lives = Variable_Rounded(v);
    if (old >= 1 && g_GameGlobals.lives <= 0)
        PerformEventAll(EVENT_OTHER, 6);
    return true;
}
bool GV_Health(CInstance*, int32_t, RValue* o)
{
    return Number(o, g_GameGlobals.health);
}
bool SV_Health(CInstance*, int32_t, RValue* v)
{
    // Same crossing rule as for lives, but on an unrounded number: health going from 5 to 0.4
    // stays above zero and runs nothing, and the next step to 0 or below fires the event.
    const double old = g_GameGlobals.health;
    g_GameGlobals.health = Variable_Number(v);
    if (old > 0.0 && g_GameGlobals.health <= 0.0)
        PerformEventAll(EVENT_OTHER, 9);
    return true;
}

// Game facts and directories.
bool GV_GameId(CInstance*, int32_t, RValue* o)
{
    return Number(o, g_GeneralSettings.gameId);
}
bool GV_GameDisplayName(CInstance*, int32_t, RValue* o)
{
    return Text(o, GEN8_DisplayName());
}
bool GV_GameProjectName(CInstance*, int32_t, RValue* o)
{
    return Text(o, g_GeneralSettings.gameName);
}
bool GV_GameSaveId(CInstance*, int32_t, RValue* o)
{
    Variable_SetPathString(o, GameFolders_Save());
    return true;
}
bool GV_WorkingDirectory(CInstance*, int32_t, RValue* o)
{
    Variable_SetPathString(o, Variable_GetWorkingDirectory());
    return true;
}
bool GV_TempDirectory(CInstance*, int32_t, RValue* o)
{
    // The buffer belongs to this function and is freed once the value has been made from it.
    char* directory = TempDirectory_Get();
    Variable_SetPathString(o, directory);
    MemoryManager::Free(directory);
    return true;
}
bool GV_ProgramDirectory(CInstance*, int32_t, RValue* o)
{
    const std::string path = host::GetModulePath();
    // Either kind of slash ends the directory, and the slash itself is cut off: "C:\Games\run.exe"
    // gives "C:\Games". A path without a slash gives an empty directory.
    const size_t cut = path.find_last_of("/\\");
    // The temporary made by substr lives until the end of this statement, so its c_str() is valid
    // for the whole call.
    Variable_SetPathString(o, cut == std::string::npos ? "" : path.substr(0, cut).c_str());
    return true;
}

// Instances of the room.
bool GV_InstanceCount(CInstance*, int32_t, RValue* o)
{
    // Without a room the count is -1, so a script can tell that from a room with no active
    // instances, which gives 0.
    return Number(o, Run_CurrentRoom != nullptr ? Run_CurrentRoom->m_activeCount : -1);
}
bool GV_InstanceId(CInstance*, int32_t index, RValue* o)
{
    // The index is a position in the active list, not an id. Each read walks from the head, so a
    // script that loops over all of 100 instances takes 4950 steps in total, and a change to the
    // list during such a loop can shift the positions that follow.
    if (Run_CurrentRoom != nullptr && index >= 0 && index < Run_CurrentRoom->m_activeCount) {
        CInstance* instance = Run_CurrentRoom->m_pActiveHead;
        for (int32_t i = 0; i < index && instance != nullptr; ++i)
            instance = instance->m_pRoomNext;
        if (instance != nullptr)
            return Number(o, instance->m_id);
    }
    // Reached without a room, for an index outside the active count, and when the list ends before
    // the index does.
    return Number(o, -4.0);
}

// Room settings. Without a current room they read -1 and writes are converted, then dropped.

// The conversion a setting's type takes: a flag above one half, a rounded or a plain number.
template <typename T> T Convert(const RValue* v)
{
    // The member's declared type alone picks the conversion, so changing that type changes what
    // scripts can store. A written 0.7 becomes true in a bool, 1 in an integer and stays about 0.7
    // in a float.
    if constexpr (std::is_same_v<T, bool>)
        return Variable_FlagAboveHalf(v);
    else if constexpr (std::is_floating_point_v<T>)
        return static_cast<T>(Variable_Number(v));
    else
        return static_cast<T>(Variable_Rounded(v));
}

// Member can be any numeric or bool member of the room. Flags come out as 1 or 0 through the cast
// to double.
template <auto Member> bool GV_RoomField(CInstance*, int32_t, RValue* o)
{
    if (Run_CurrentRoom == nullptr)
        return Number(o, -1.0);
    return Number(o, static_cast<double>(Run_CurrentRoom->*Member));
}
template <auto Member> bool SV_RoomField(CInstance*, int32_t, RValue* v)
{
    using T = std::remove_reference_t<decltype(Run_CurrentRoom->*Member)>;
    // The type above comes from an unevaluated decltype, so naming Run_CurrentRoom there reads
    // nothing even when it is null. The value is converted before the room test, so the conversion
    // takes place in either case.
    const T value = Convert<T>(v);
    if (Run_CurrentRoom != nullptr)
        Run_CurrentRoom->*Member = value;
    return true;
}

// Background and view records are addressed by the clamped index.
template <auto Member> bool GV_BackgroundField(CInstance*, int32_t index, RValue* o)
{
    if (Run_CurrentRoom == nullptr)
        return Number(o, -1.0);
    // Both the getter and the setter use the same clamp with the same 8, so a given index reaches
    // the same record in either direction.
    const RoomBackground& record = Run_CurrentRoom->m_backgrounds[Variable_IndexClamp(index, 8)];
    return Number(o, static_cast<double>(record.*Member));
}
template <auto Member> bool SV_BackgroundField(CInstance*, int32_t index, RValue* v)
{
    using T = std::remove_reference_t<decltype(RoomBackground{}.*Member)>;
    // The RoomBackground{} above exists only inside decltype; no record is built. The store
    // changes this one field and tells no other code about it.
    const T value = Convert<T>(v);
    if (Run_CurrentRoom != nullptr)
        Run_CurrentRoom->m_backgrounds[Variable_IndexClamp(index, 8)].*Member = value;
    return true;
}
template <auto Member> bool GV_ViewField(CInstance*, int32_t index, RValue* o)
{
    if (Run_CurrentRoom == nullptr)
        return Number(o, -1.0);
    // Views follow the scheme of the backgrounds, with their own array of records.
    const RoomView& record = Run_CurrentRoom->m_views[Variable_IndexClamp(index, 8)];
    return Number(o, static_cast<double>(record.*Member));
}
template <auto Member> bool SV_ViewField(CInstance*, int32_t index, RValue* v)
{
    using T = std::remove_reference_t<decltype(RoomView{}.*Member)>;
    const T value = Convert<T>(v);
    if (Run_CurrentRoom != nullptr)
        Run_CurrentRoom->m_views[Variable_IndexClamp(index, 8)].*Member = value;
    return true;
}

// The size of the background asset a record names; 0 when it names none.
const CBackground* NamedBackground(int32_t index)
{
    if (Run_CurrentRoom == nullptr)
        return nullptr;
    // Two lookups: the clamped index picks the room's record, and the record's own index picks the
    // asset. Callers need a single null check for both a missing room and a missing asset.
    return Background_Data(Run_CurrentRoom->m_backgrounds[Variable_IndexClamp(index, 8)].index);
}
bool GV_BackgroundWidth(CInstance*, int32_t index, RValue* o)
{
    const CBackground* background = NamedBackground(index);
    // This is the size of the asset itself; the record's xscale and yscale play no part in it.
    return Number(o, background != nullptr ? background->GetWidth() : 0);
}
bool GV_BackgroundHeight(CInstance*, int32_t index, RValue* o)
{
    const CBackground* background = NamedBackground(index);
    return Number(o, background != nullptr ? background->GetHeight() : 0);
}

bool GV_RoomCaption(CInstance*, int32_t, RValue* o)
{
    return Text(o, Run_CurrentRoom != nullptr ? Run_CurrentRoom->m_pCaption : "");
}
// A string becomes the new caption (a copy); any other value removes it.
bool SV_RoomCaption(CInstance*, int32_t, RValue* v)
{
    if (Run_CurrentRoom == nullptr)
        return true;
    // Null stands for no caption. A string value whose text is null is different: it becomes an
    // empty caption with memory of its own.
    char* next = nullptr;
    if ((v->kind & KIND_MASK) == KIND_STRING && v->pRefString != nullptr)
        next = KKStrDup(v->pRefString->m_pText != nullptr ? v->pRefString->m_pText : "");
    // The room owns its caption, so the old text is freed before the pointer is replaced. The copy
    // was taken first and does not depend on it.
    MemoryManager::Free(Run_CurrentRoom->m_pCaption);
    Run_CurrentRoom->m_pCaption = next;
    return true;
}
// The check rounds, the store truncates.
bool SV_RoomSpeed(CInstance*, int32_t, RValue* v)
{
    // A value of 30.7 is checked as 31 and passes. The error leaves the old speed in place and
    // reports failure to the script.
    if (Variable_Rounded(v) <= 0) {
        KKError("Trying to set the room speed to a value <= 0.");
        return false;
    }
    // Newer games hand the plain number to the game speed timer, so 30.7 keeps its fraction.
    // Otherwise the room's own speed is written, truncated to 30, and without a room the write is
    // dropped.
    if (Runner_IsNewerGame())
        GameSpeedTimer::SetFPS(Variable_Number(v));
    else if (Run_CurrentRoom != nullptr)
        Run_CurrentRoom->m_speed = Variable_Truncated(v);
    return true;
}
bool GV_ViewCurrent(CInstance*, int32_t, RValue* o)
{
    // The value itself is global, but it is only given out while there is a room.
    return Number(o, Run_CurrentRoom != nullptr ? g_GameGlobals.viewCurrent : -1);
}
bool GV_ViewCamera(CInstance*, int32_t index, RValue* o)
{
    // Has its own getter because the answer without a room is 0, where GV_ViewField would give -1.
    // Writes have no such difference and use SV_ViewField.
    if (Run_CurrentRoom == nullptr)
        return Number(o, 0.0);
    return Number(o, Run_CurrentRoom->m_views[Variable_IndexClamp(index, 8)].cameraId);
}

// Input: the mouse position in room coordinates that the last mouse pass read.
bool GV_MouseX(CInstance*, int32_t, RValue* o)
{
    return Number(o, GR_Window_GetMouseRoomX(0));
}
bool GV_MouseY(CInstance*, int32_t, RValue* o)
{
    return Number(o, GR_Window_GetMouseRoomY(0));
}
bool GV_MouseButton(CInstance*, int32_t, RValue* o)
{
    return Number(o, IO_GetMouseButton(0));
}
bool SV_MouseButton(CInstance*, int32_t, RValue* v)
{
    IO_SetMouseButton(Variable_Rounded(v), 0);
    return true;
}
bool GV_MouseLastButton(CInstance*, int32_t, RValue* o)
{
    return Number(o, IO_GetLastMouseButton(0));
}
bool SV_MouseLastButton(CInstance*, int32_t, RValue* v)
{
    IO_SetLastMouseButton(Variable_Rounded(v), 0);
    return true;
}
bool GV_KeyboardKey(CInstance*, int32_t, RValue* o)
{
    return Number(o, IO_GetKeyboardKey());
}
bool SV_KeyboardKey(CInstance*, int32_t, RValue* v)
{
    IO_SetKeyboardKey(Variable_Rounded(v));
    return true;
}
bool GV_KeyboardLastKey(CInstance*, int32_t, RValue* o)
{
    return Number(o, IO_GetLastKey());
}
bool SV_KeyboardLastKey(CInstance*, int32_t, RValue* v)
{
    IO_SetLastKey(Variable_Rounded(v));
    return true;
}
bool GV_KeyboardLastChar(CInstance*, int32_t, RValue* o)
{
    // The character is kept as a code point and encoded as UTF-8 here. The five zeroed bytes leave
    // room for the longest form of four bytes and its terminator. Character 0 gives an empty
    // string, and so does a value of 0x110000 or more, which matches no branch.
    const uint32_t c = IO_GetLastChar();
    char text[5] = {};
    if (c < 0x80) {
        text[0] = static_cast<char>(c);
    } else if (c < 0x800) {
        // Two bytes hold 11 bits. For 0xE9 the upper bits are 3 and the lower six are 0x29, giving
        // C3 A9.
        text[0] = static_cast<char>(0xC0 | (c >> 6));
        text[1] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // Three bytes hold 16 bits, split 4, 6 and 6. For 0x20AC the parts are 2, 2 and 0x2C,
        // giving E2 82 AC.
        text[0] = static_cast<char>(0xE0 | (c >> 12));
        text[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text[2] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x110000) {
        // Four bytes, split 3, 6, 6 and 6. For 0x1F600 the parts are 0, 0x1F, 0x18 and 0, giving
        // F0 9F 98 80.
        text[0] = static_cast<char>(0xF0 | (c >> 18));
        text[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        text[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text[3] = static_cast<char>(0x80 | (c & 0x3F));
    }
    return Text(o, text);
}
bool SV_KeyboardLastChar(CInstance*, int32_t, RValue* v)
{
    // Only the first byte of the string is taken, so "Abc" stores 65. An empty string or a value
    // of another kind leaves the last character as it was, and the write still counts as done.
    if ((v->kind & KIND_MASK) == KIND_STRING && v->pRefString != nullptr && v->pRefString->m_pText != nullptr &&
        v->pRefString->m_pText[0] != '\0')
        IO_SetLastChar(static_cast<uint32_t>(static_cast<signed char>(v->pRefString->m_pText[0])));
    return true;
}
bool GV_KeyboardString(CInstance*, int32_t, RValue* o)
{
    return Text(o, IO_GetKeyboardString());
}
bool SV_KeyboardString(CInstance*, int32_t, RValue* v)
{
    // Unlike keyboard_lastchar, a value that is not a string is not ignored: it is passed on as
    // null, as is a string without text.
    const bool text = (v->kind & KIND_MASK) == KIND_STRING && v->pRefString != nullptr;
    IO_SetKeyboardString(text ? v->pRefString->m_pText : nullptr);
    return true;
}

bool GV_CursorSprite(CInstance*, int32_t, RValue* o)
{
    return Number(o, g_GameGlobals.cursorSprite);
}
bool SV_CursorSprite(CInstance*, int32_t, RValue* v)
{
    g_GameGlobals.cursorSprite = Variable_Rounded(v);
    return true;
}
template <bool GameGlobalValues::*F> bool GV_Show(CInstance*, int32_t, RValue* o)
{
    return Number(o, g_GameGlobals.*F ? 1.0 : 0.0);
}
template <bool GameGlobalValues::*F> bool SV_Show(CInstance*, int32_t, RValue* v)
{
    g_GameGlobals.*F = Variable_FlagAboveHalf(v);
    // Writing show_score also records that the script has done so, whichever value it wrote;
    // writing false sets the mark just like true. The other flags that share this template leave
    // the mark alone.
    if (F == &GameGlobalValues::showScore)
        g_GameGlobals.showScoreWritten = true;
    return true;
}
template <RefString* GameGlobalValues::*F> bool GV_Caption(CInstance*, int32_t, RValue* o)
{
    return Caption(o, g_GameGlobals.*F);
}
template <RefString* GameGlobalValues::*F> bool SV_Caption(CInstance*, int32_t, RValue* v)
{
    // The field's address is passed because StoreCaption releases the old record and puts the new
    // one in its place. Writing a number to a caption therefore clears it, and it then reads as
    // empty text.
    StoreCaption(&(g_GameGlobals.*F), v);
    return true;
}

// Clock.
bool GV_Fps(CInstance*, int32_t, RValue* o)
{
    return Number(o, g_FPS);
}
bool GV_FpsReal(CInstance*, int32_t, RValue* o)
{
    return Number(o, g_FPSReal);
}
bool GV_CurrentTime(CInstance*, int32_t, RValue* o)
{
    return Number(o, static_cast<double>(Timing_Time() / 1000));
}
template <int tm::*F, int Add> bool GV_Date(CInstance*, int32_t, RValue* o)
{
    std::tm now{};
    // Add corrects the offsets of struct tm: years count from 1900, so 100 becomes 2000, and
    // months from 0, so 0 becomes 1. If the time cannot be read the answer is a plain 0, without
    // the offset.
    return Number(o, Date_GetCurrentTime(&now) ? now.*F + Add : 0);
}

// The event being run.
bool GV_EventType(CInstance*, int32_t, RValue* o)
{
    return Number(o, g_CurrentEventType);
}
bool GV_EventNumber(CInstance*, int32_t, RValue* o)
{
    return Number(o, g_CurrentEventNumber);
}
bool GV_EventObject(CInstance*, int32_t, RValue* o)
{
    return Number(o, g_CurrentEventObject);
}

// The error state that the error display keeps.
bool GV_ErrorOccurred(CInstance*, int32_t, RValue* o)
{
    return Number(o, g_ErrorOccurred ? 1.0 : 0.0);
}
bool SV_ErrorOccurred(CInstance*, int32_t, RValue* v)
{
    // Exactly 0.5 already counts as true here.
    g_ErrorOccurred = Variable_Number(v) >= 0.5;
    return true;
}
bool GV_ErrorLast(CInstance*, int32_t, RValue* o)
{
    // The lock covers both reading g_pLastError and raising its count. Without it another thread
    // could replace the text in between and release the record this read is about to share.
    MemoryManager_Lock();
    const bool read = Caption(o, g_pLastError);
    MemoryManager_Unlock();
    return read;
}
bool SV_ErrorLast(CInstance*, int32_t, RValue* v)
{
    // Held across the swap as well, so that a reader gets either the old record or the new one and
    // not one that is being released.
    MemoryManager_Lock();
    StoreCaption(&g_pLastError, v);
    MemoryManager_Unlock();
    return true;
}
bool GV_ApplicationSurface(CInstance*, int32_t, RValue* o)
{
    return Number(o, GR_Surface_GetApplicationSurface());
}
bool GV_FontTexturePageSize(CInstance*, int32_t, RValue* o)
{
    return Number(o, g_FontTexturePageSize);
}
bool SV_FontTexturePageSize(CInstance*, int32_t, RValue* v)
{
    // The value is treated as an argument list of length one, in which position 0 is the value
    // itself.
    g_FontTexturePageSize = KKGetInt32(v, 0);
    return true;
}

// os_ and browser_: the desktop platform, no browser; the window size is not kept yet.
bool GV_OsType(CInstance*, int32_t, RValue* o)
{
    return Number(o, OS_GetType());
}
bool GV_OsDevice(CInstance*, int32_t, RValue* o)
{
    return Number(o, OS_GetDevice());
}
bool GV_OsVersion(CInstance*, int32_t, RValue* o)
{
    return Number(o, OS_GetVersion());
}
bool GV_OsBrowser(CInstance*, int32_t, RValue* o)
{
    return Number(o, -1.0);
}
bool GV_BrowserSize(CInstance*, int32_t, RValue* o)
{
    return Number(o, 0.0);
}

// Leaving out the setter registers the row with null in its place; the variables that a script can
// only read are added this way.
void Add(const char* name, BuiltInVariableGetter getter, BuiltInVariableSetter setter = nullptr)
{
    Variable_BuiltIn_Add(name, getter, setter);
}

// In each row the number in the name must equal both template arguments, because nothing else ties
// argument7 to the eighth slot.
void AddArguments()
{
    Add("argument_relative", GV_ArgumentRelative);
    Add("argument", GV_Argument, SV_Argument);
    Add("argument0", GV_ArgumentN<0>, SV_ArgumentN<0>);
    Add("argument1", GV_ArgumentN<1>, SV_ArgumentN<1>);
    Add("argument2", GV_ArgumentN<2>, SV_ArgumentN<2>);
    Add("argument3", GV_ArgumentN<3>, SV_ArgumentN<3>);
    Add("argument4", GV_ArgumentN<4>, SV_ArgumentN<4>);
    Add("argument5", GV_ArgumentN<5>, SV_ArgumentN<5>);
    Add("argument6", GV_ArgumentN<6>, SV_ArgumentN<6>);
    Add("argument7", GV_ArgumentN<7>, SV_ArgumentN<7>);
    Add("argument8", GV_ArgumentN<8>, SV_ArgumentN<8>);
    Add("argument9", GV_ArgumentN<9>, SV_ArgumentN<9>);
    Add("argument10", GV_ArgumentN<10>, SV_ArgumentN<10>);
    Add("argument11", GV_ArgumentN<11>, SV_ArgumentN<11>);
    Add("argument12", GV_ArgumentN<12>, SV_ArgumentN<12>);
    Add("argument13", GV_ArgumentN<13>, SV_ArgumentN<13>);
    Add("argument14", GV_ArgumentN<14>, SV_ArgumentN<14>);
    Add("argument15", GV_ArgumentN<15>, SV_ArgumentN<15>);
    Add("argument_count", GV_ArgumentCount);
}

// The color and colour spellings are separate rows bound to the same room members, so a write
// through one is seen through the other.
void AddBackgroundsAndViews()
{
    Add("background_color", GV_RoomField<&CRoom::m_colour>, SV_RoomField<&CRoom::m_colour>);
    Add("background_showcolor", GV_RoomField<&CRoom::m_showColour>, SV_RoomField<&CRoom::m_showColour>);
    Add("background_colour", GV_RoomField<&CRoom::m_colour>, SV_RoomField<&CRoom::m_colour>);
    Add("background_showcolour", GV_RoomField<&CRoom::m_showColour>, SV_RoomField<&CRoom::m_showColour>);
    Add("background_visible", GV_BackgroundField<&RoomBackground::visible>,
        SV_BackgroundField<&RoomBackground::visible>);
    Add("background_foreground", GV_BackgroundField<&RoomBackground::foreground>,
        SV_BackgroundField<&RoomBackground::foreground>);
    Add("background_index", GV_BackgroundField<&RoomBackground::index>, SV_BackgroundField<&RoomBackground::index>);
    Add("background_x", GV_BackgroundField<&RoomBackground::x>, SV_BackgroundField<&RoomBackground::x>);
    Add("background_y", GV_BackgroundField<&RoomBackground::y>, SV_BackgroundField<&RoomBackground::y>);
    // Width and height have no setter because they are worked out from the asset that
    // background_index names. Writing that index is what changes them.
    Add("background_width", GV_BackgroundWidth);
    Add("background_height", GV_BackgroundHeight);
    Add("background_htiled", GV_BackgroundField<&RoomBackground::htiled>, SV_BackgroundField<&RoomBackground::htiled>);
    Add("background_vtiled", GV_BackgroundField<&RoomBackground::vtiled>, SV_BackgroundField<&RoomBackground::vtiled>);
    Add("background_xscale", GV_BackgroundField<&RoomBackground::xscale>, SV_BackgroundField<&RoomBackground::xscale>);
    Add("background_yscale", GV_BackgroundField<&RoomBackground::yscale>, SV_BackgroundField<&RoomBackground::yscale>);
    Add("background_hspeed", GV_BackgroundField<&RoomBackground::hspeed>, SV_BackgroundField<&RoomBackground::hspeed>);
    Add("background_vspeed", GV_BackgroundField<&RoomBackground::vspeed>, SV_BackgroundField<&RoomBackground::vspeed>);
    Add("background_blend", GV_BackgroundField<&RoomBackground::blend>, SV_BackgroundField<&RoomBackground::blend>);
    Add("background_alpha", GV_BackgroundField<&RoomBackground::alpha>, SV_BackgroundField<&RoomBackground::alpha>);
    Add("view_enabled", GV_RoomField<&CRoom::m_viewsEnabled>, SV_RoomField<&CRoom::m_viewsEnabled>);
    Add("view_current", GV_ViewCurrent);
    Add("view_visible", GV_ViewField<&RoomView::visible>, SV_ViewField<&RoomView::visible>);
    Add("view_xview", GV_ViewField<&RoomView::xview>, SV_ViewField<&RoomView::xview>);
    Add("view_yview", GV_ViewField<&RoomView::yview>, SV_ViewField<&RoomView::yview>);
    Add("view_wview", GV_ViewField<&RoomView::wview>, SV_ViewField<&RoomView::wview>);
    Add("view_hview", GV_ViewField<&RoomView::hview>, SV_ViewField<&RoomView::hview>);
    Add("view_xport", GV_ViewField<&RoomView::xport>, SV_ViewField<&RoomView::xport>);
    Add("view_yport", GV_ViewField<&RoomView::yport>, SV_ViewField<&RoomView::yport>);
    Add("view_wport", GV_ViewField<&RoomView::wport>, SV_ViewField<&RoomView::wport>);
    Add("view_hport", GV_ViewField<&RoomView::hport>, SV_ViewField<&RoomView::hport>);
    Add("view_angle", GV_ViewField<&RoomView::angle>, SV_ViewField<&RoomView::angle>);
    Add("view_hborder", GV_ViewField<&RoomView::hborder>, SV_ViewField<&RoomView::hborder>);
    Add("view_vborder", GV_ViewField<&RoomView::vborder>, SV_ViewField<&RoomView::vborder>);
    Add("view_hspeed", GV_ViewField<&RoomView::hspeed>, SV_ViewField<&RoomView::hspeed>);
    Add("view_vspeed", GV_ViewField<&RoomView::vspeed>, SV_ViewField<&RoomView::vspeed>);
    Add("view_object", GV_ViewField<&RoomView::object>, SV_ViewField<&RoomView::object>);
    Add("view_surface_id", GV_ViewField<&RoomView::surfaceId>, SV_ViewField<&RoomView::surfaceId>);
    Add("view_camera", GV_ViewCamera, SV_ViewField<&RoomView::cameraId>);
}
} // namespace

void Variable_BuiltIn_AddGlobalVariables()
{
    using G = GameGlobalValues;
    // Must stay ahead of the first Add. It records how many rows exist before the global ones, and
    // with that where the instance variables end: if 60 rows are present now, those 60 count as
    // instance variables and argument_relative is the first one after them. The instance variables
    // have to be registered before this function runs.
    g_InstanceBuiltInCount = g_BuiltInVariableCount;
    AddArguments();
    Add("debug_mode", GV_DebugMode);
    Add("pointer_invalid", GV_PointerInvalid);
    Add("pointer_null", GV_PointerNull);
    Add("undefined", GV_Undefined);
    Add("NaN", GV_NaN);
    Add("infinity", GV_Infinity);
    Add("room", GV_Room, SV_Room);
    Add("room_first", GV_RoomFirst);
    Add("room_last", GV_RoomLast);
    Add("transition_kind", GV_TransitionKind, SV_TransitionKind);
    Add("transition_steps", GV_Zero, SV_Ignore);
    Add("score", GV_Score, SV_Score);
    Add("lives", GV_Lives, SV_Lives);
    Add("health", GV_Health, SV_Health);
    Add("game_id", GV_GameId);
    Add("game_display_name", GV_GameDisplayName);
    Add("game_project_name", GV_GameProjectName);
    Add("game_save_id", GV_GameSaveId);
    Add("working_directory", GV_WorkingDirectory);
    Add("temp_directory", GV_TempDirectory);
    Add("program_directory", GV_ProgramDirectory);
    Add("instance_count", GV_InstanceCount);
    Add("instance_id", GV_InstanceId);
    Add("room_width", GV_RoomField<&CRoom::m_width>, SV_RoomField<&CRoom::m_width>);
    Add("room_height", GV_RoomField<&CRoom::m_height>, SV_RoomField<&CRoom::m_height>);
    Add("room_caption", GV_RoomCaption, SV_RoomCaption);
    // The read is the ordinary room field; only the write needs its own function, for the check on
    // values of 0 or less.
    Add("room_speed", GV_RoomField<&CRoom::m_speed>, SV_RoomSpeed);
    Add("room_persistent", GV_RoomField<&CRoom::m_persistent>, SV_RoomField<&CRoom::m_persistent>);
    AddBackgroundsAndViews();
    Add("mouse_x", GV_MouseX);
    Add("mouse_y", GV_MouseY);
    Add("mouse_button", GV_MouseButton, SV_MouseButton);
    Add("mouse_lastbutton", GV_MouseLastButton, SV_MouseLastButton);
    Add("keyboard_key", GV_KeyboardKey, SV_KeyboardKey);
    Add("keyboard_lastkey", GV_KeyboardLastKey, SV_KeyboardLastKey);
    Add("keyboard_lastchar", GV_KeyboardLastChar, SV_KeyboardLastChar);
    Add("keyboard_string", GV_KeyboardString, SV_KeyboardString);
    Add("cursor_sprite", GV_CursorSprite, SV_CursorSprite);
    Add("show_score", GV_Show<&G::showScore>, SV_Show<&G::showScore>);
    Add("show_lives", GV_Show<&G::showLives>, SV_Show<&G::showLives>);
    Add("show_health", GV_Show<&G::showHealth>, SV_Show<&G::showHealth>);
    Add("caption_score", GV_Caption<&G::captionScore>, SV_Caption<&G::captionScore>);
    Add("caption_lives", GV_Caption<&G::captionLives>, SV_Caption<&G::captionLives>);
    Add("caption_health", GV_Caption<&G::captionHealth>, SV_Caption<&G::captionHealth>);
    Add("fps", GV_Fps);
    Add("fps_real", GV_FpsReal);
    Add("current_time", GV_CurrentTime);
    Add("current_year", GV_Date<&tm::tm_year, 1900>);
    Add("current_month", GV_Date<&tm::tm_mon, 1>);
    Add("current_day", GV_Date<&tm::tm_mday, 0>);
    // The weekday goes out as struct tm counts it, from 0 for Sunday to 6 for Saturday.
    Add("current_weekday", GV_Date<&tm::tm_wday, 0>);
    Add("current_hour", GV_Date<&tm::tm_hour, 0>);
    Add("current_minute", GV_Date<&tm::tm_min, 0>);
    Add("current_second", GV_Date<&tm::tm_sec, 0>);
    Add("event_type", GV_EventType);
    Add("event_number", GV_EventNumber);
    Add("event_object", GV_EventObject);
    Add("event_action", GV_Zero);
    Add("error_occurred", GV_ErrorOccurred, SV_ErrorOccurred);
    Add("error_last", GV_ErrorLast, SV_ErrorLast);
    Add("application_surface", GV_ApplicationSurface);
    Add("font_texture_page_size", GV_FontTexturePageSize, SV_FontTexturePageSize);
    Add("os_type", GV_OsType);
    Add("os_device", GV_OsDevice);
    Add("os_version", GV_OsVersion);
    Add("os_browser", GV_OsBrowser);
    Add("browser_width", GV_BrowserSize);
    Add("browser_height", GV_BrowserSize);
    // The rollback variables keep their ids here; the rollback layer installs their getters on
    // these rows at start-up (InitRollbackVariables).
    for (const char* name : {"rollback_current_frame", "rollback_confirmed_frame", "rollback_event_id",
                             "rollback_event_param", "rollback_game_running", "rollback_api_server"})
        Add(name, GV_Undefined);
}
