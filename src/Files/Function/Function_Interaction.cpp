// The interaction family: key and mouse tests of the frame state, clearing and remapping input,
// and the dialogs and file pickers that talk to the player. Every modal dialog ends with
// IO_Clear, so the keys and clicks that closed it do not reach the game.
#include "Files/Function/Function_Interaction.h"

#include "Files/Base/Console.h"
#include "Files/Base/StartFlags.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Text.h"
#include "Files/Code/Code_Value.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Debug/InputQuery.h"
#include "Files/IO/IO_Input.h"
#include "Files/IO/IO_Keyboard.h"
#include "Files/Support/LoadSave_AllowList.h"
#include "Files/GameFile/GameFile_General.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/Support/Support_OS_Files.h"
#include "Files/Support/Support_UTF8.h"
#include "Host/Os/MessagePump.h"
#include "Host/Window/MessageBox.h"
#include "Platform/MemoryManager.h"

#include <cstdlib>
#include <string>

namespace {
constexpr int32_t kNoKey = 0;
constexpr int32_t kAnyKey = 1;
constexpr uint32_t kDebugGameTag = 2;

std::string s_caption;
bool s_doubleClick = true;

using KeyTest = bool (*)(int32_t);

// Key 0: no key held (pressed, released); 1: some key; 2 to 255: that key; else 0.
double CheckKey(KeyTest test, int32_t key)
{
    if (key == kNoKey || key == kAnyKey) {
        bool any = false;
        for (int32_t k = 0; k < IO_KEY_COUNT && !any; ++k)
            any = test(k);
        return (key == kAnyKey) == any ? 1.0 : 0.0;
    }
    return test(key) ? 1.0 : 0.0;
}

template <KeyTest test> void F_KeyboardCheck(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, CheckKey(test, KKGetInt32(args, 0)));
}

template <int32_t (*wheel)(int32_t)> void F_MouseWheel(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, wheel(0));
}

void F_KeyboardClear(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t key = KKGetInt32(args, 0);
    host::PumpMessages();
    IO_ClearKey(key);
}

void F_MouseClear(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t button = KKGetInt32(args, 0);
    host::PumpMessages();
    if (button != -1) {
        IO_ClearMouseButton(button, 0);
        return;
    }
    for (int32_t b = 1; b <= IO_MOUSE_BUTTONS; ++b)
        IO_ClearMouseButton(b, 0);
}

void F_IoClear(RValue*, CInstance*, CInstance*, int32_t, RValue*)
{
    host::PumpMessages();
    IO_Clear();
}

void F_KeyboardSetMap(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    IO_SetKeyMap(KKGetInt32(args, 0), KKGetInt32(args, 1));
}

void F_KeyboardGetMap(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, IO_GetKeyMap(KKGetInt32(args, 0)));
}

void F_KeyboardUnsetMap(RValue*, CInstance*, CInstance*, int32_t, RValue*)
{
    IO_ResetKeyMap();
}

// Registered without a fixed count; nothing on this platform reads the flag.
void F_DoubleClickEnable(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (argc > 0)
        s_doubleClick = KKGetBool(args, 0);
}

// This platform has no browser to capture input from.
void F_BrowserInputCapture(RValue*, CInstance*, CInstance*, int32_t, RValue*) {}

// Any value as text, '#' read as a line break in older games.
std::string MessageText(const RValue* value)
{
    char* block = nullptr;
    char* position = nullptr;
    size_t capacity = 0;
    TextBuffer_Append(&position, &block, &capacity, "");
    RValue_ToText(&position, &block, &capacity, value);
    std::string text;
    if (block != nullptr) {
        Text_HashToNewline(block, Runner_IsNewerGame());
        text = block;
        MemoryManager::Free(block);
    }
    return text;
}

void TellDebuggerModal(const char* tag)
{
    if (Debug_IsConnected() && Runner_IsNewerGame() && g_GeneralSettings.debuggerDisabled == 0)
        Debug_AddTag(kDebugGameTag, "%s", tag);
}

// While a modal dialog is open the debugger link is served on a thread of its own.
class ModalScope {
public:
    ModalScope()
    {
        if (Debug_IsConnected())
            Debug_StartThread();
    }
    ~ModalScope()
    {
        if (Debug_IsConnected())
            Debug_StopThread();
        IO_Clear();
    }
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;
};

void F_ShowMessage(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const std::string text = MessageText(&args[0]);
    TellDebuggerModal("Show modal dialog");
    ModalScope modal;
    // A headless run has no one to acknowledge a box: the text goes to the debug console instead.
    if (g_NoFileDialog)
        DebugConsole.Output("%s: %s\n", s_caption.c_str(), text.c_str());
    else
        host::ShowMessageBox(s_caption.c_str(), text.c_str());
}

void F_ShowQuestion(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const std::string text = MessageText(&args[0]);
    TellDebuggerModal("Show modal dialog");
    ModalScope modal;
    RValue_SetNumber(result, Dialog_ShowQuestion(s_caption.c_str(), text.c_str()) ? 1.0 : 0.0);
}

// The asynchronous dialogs return their request id at once; the answer comes as a Dialog event.
void F_ShowMessageAsync(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const std::string text = MessageText(&args[0]);
    RValue_SetNumber(result, Dialog_ShowMessageAsync(s_caption.c_str(), text.c_str()));
    IO_Clear();
}

void F_ShowQuestionAsync(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const std::string text = MessageText(&args[0]);
    RValue_SetNumber(result, Dialog_ShowQuestionAsync(s_caption.c_str(), text.c_str()));
    IO_Clear();
}

// get_integer_async and get_string_async alike.
void F_GetStringAsync(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const std::string prompt = KKGetString(args, 0);
    const std::string initial = MessageText(&args[1]);
    RValue_SetNumber(result, Dialog_GetStringAsync(s_caption.c_str(), prompt.c_str(), initial.c_str()));
}

void F_GetLoginAsync(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const std::string userName = KKGetString(args, 0);
    const std::string password = KKGetString(args, 1);
    RValue_SetNumber(result, Dialog_GetLoginAsync(userName.c_str(), password.c_str()));
}

void F_ShowError(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const std::string text = KKGetString(args, 0);
    KKGetBool(args, 1);
    KKErrorText(text.c_str());
    if (Runner_IsNewerGame() && g_GeneralSettings.debuggerDisabled == 0)
        Debug_AddTag(kDebugGameTag, "%s", "Show error");
}

void F_ShowInfo(RValue*, CInstance*, CInstance*, int32_t, RValue*)
{
    DebugConsole.Output("show_info(str) not supported\n");
    IO_Clear();
}

void F_LoadInfo(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    DebugConsole.Output("load_info(str) not supported\n");
    RValue_SetNumber(result, 0.0);
}

// The modal input query; true with the entered text.
bool AskText(RValue* args, std::string* answer)
{
    const std::string prompt = KKGetString(args, 0);
    const std::string initial = MessageText(&args[1]);
    ModalScope modal;
    return Dialog_InputQuery(s_caption.c_str(), prompt.c_str(), initial.c_str(), answer);
}

// Cancelled leaves the result undefined.
void F_GetInteger(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    std::string answer;
    if (AskText(args, &answer))
        RValue_SetNumber(result, std::strtod(answer.c_str(), nullptr));
}

// Cancelled gives a string value with no text.
void F_GetString(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    std::string answer;
    KKSetString(result, AskText(args, &answer) ? answer.c_str() : "");
}

// A picked path may be used by the file functions from then on, though outside the sandbox.
void PickFile(RValue* result, RValue* args, bool ext, bool save)
{
    const std::string filter = KKGetString(args, 0);
    const std::string name = KKGetString(args, 1);
    std::string directory, title;
    if (ext) {
        directory = KKGetString(args, 2);
        title = KKGetString(args, 3);
    }
    const char* chosen = nullptr;
    {
        ModalScope modal;
        const char* dir = ext ? directory.c_str() : nullptr;
        const char* heading = ext ? title.c_str() : nullptr;
        if (!g_NoFileDialog)
            chosen = save ? OS_GetSaveFileName(filter.c_str(), name.c_str(), dir, heading)
                          : OS_GetOpenFileName(filter.c_str(), name.c_str(), dir, heading);
        if (chosen != nullptr)
            AllowList_Add(save ? LoadSave_WriteAllowList : LoadSave_ReadAllowList, chosen, false);
    }
    KKSetString(result, chosen != nullptr ? chosen : "");
}

void F_GetOpenFilename(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    PickFile(result, args, false, false);
}

void F_GetOpenFilenameExt(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    PickFile(result, args, true, false);
}

void F_GetSaveFilename(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    PickFile(result, args, false, true);
}

void F_GetSaveFilenameExt(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    PickFile(result, args, true, true);
}
} // namespace

void InitInteractionFunctions()
{
    const char* name = g_GeneralSettings.displayName;
    s_caption = name != nullptr ? name : "Made with Zorvane";
    s_doubleClick = true;
    // keyboard_check_direct, the Num Lock and key-sending functions, the on-screen keyboard and the
    // mouse button tests are the operating-system family's, registered there.
    Function_Add("keyboard_check", F_KeyboardCheck<IO_Key_Down>, 1);
    Function_Add("keyboard_check_pressed", F_KeyboardCheck<IO_Key_Pressed>, 1);
    Function_Add("keyboard_check_released", F_KeyboardCheck<IO_Key_Released>, 1);
    Function_Add("mouse_wheel_up", F_MouseWheel<IO_Wheel_Up>, 0);
    Function_Add("mouse_wheel_down", F_MouseWheel<IO_Wheel_Down>, 0);
    Function_Add("keyboard_clear", F_KeyboardClear, 1);
    Function_Add("mouse_clear", F_MouseClear, 1);
    Function_Add("io_clear", F_IoClear, 0);
    Function_Add("keyboard_set_map", F_KeyboardSetMap, 2);
    Function_Add("keyboard_get_map", F_KeyboardGetMap, 1);
    Function_Add("keyboard_unset_map", F_KeyboardUnsetMap, 0);
    Function_Add("device_mouse_dbclick_enable", F_DoubleClickEnable, 0);
    Function_Add("browser_input_capture", F_BrowserInputCapture, 1);
    Function_Add("show_message", F_ShowMessage, 1);
    Function_Add("show_question", F_ShowQuestion, 1);
    Function_Add("show_message_async", F_ShowMessageAsync, 1);
    Function_Add("show_question_async", F_ShowQuestionAsync, 1);
    Function_Add("show_error", F_ShowError, 2);
    Function_Add("show_info", F_ShowInfo, 0);
    Function_Add("load_info", F_LoadInfo, 1);
    Function_Add("get_integer", F_GetInteger, 2);
    Function_Add("get_string", F_GetString, 2);
    Function_Add("get_integer_async", F_GetStringAsync, 2);
    Function_Add("get_string_async", F_GetStringAsync, 2);
    Function_Add("get_login_async", F_GetLoginAsync, 2);
    Function_Add("get_open_filename", F_GetOpenFilename, 2);
    Function_Add("get_open_filename_ext", F_GetOpenFilenameExt, 4);
    Function_Add("get_save_filename", F_GetSaveFilename, 2);
    Function_Add("get_save_filename_ext", F_GetSaveFilenameExt, 4);
    if (Runner_IsNewerGame())
        Gesture_RegisterFunctions();
}
