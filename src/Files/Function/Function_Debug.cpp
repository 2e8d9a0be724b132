#include "Files/Function/Function_Debug.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Text.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/VM_Call.h"
#include "Files/Code/VM_Ops.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Object/Object_EventFunctions.h"
#include "Files/Runner/Runner_General.h"
#include "Files/Runner/Runner_Version.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace {
// Starting size of the text of a value that is not a string.
constexpr size_t kValueTextBytes = 256;
// Kind of the debugger tags of printed texts.
constexpr uint32_t kDebugMessageTag = 1;

void ShowDebugMessage(const char* text)
{
    size_t length = std::strlen(text);
    if (length <= DEBUG_MESSAGE_PIECE + 1) {
        OutputConsole.Output("%s\n", text);
    } else {
        const char* piece = text;
        for (size_t i = 0; i < (length - 1) / DEBUG_MESSAGE_PIECE; ++i, piece += DEBUG_MESSAGE_PIECE)
            OutputConsole.Output("%.*s", static_cast<int>(DEBUG_MESSAGE_PIECE), piece);
        OutputConsole.Output("%s\n", piece);
    }
    // Newer games tell the debugger what they print, unless the game disables the debugger.
    if (Runner_IsNewerGame() && g_GeneralSettings.debuggerDisabled == 0)
        Debug_AddTag(kDebugMessageTag, "%s", text);
}
} // namespace

void F_ShowDebugMessage(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (argc < 1 || args == nullptr) {
        ShowDebugMessage("");
        return;
    }
    if (RValue_Kind(args[0]) == KIND_STRING) {
        ShowDebugMessage(VM_StringText(args[0].pRefString));
        return;
    }
    size_t capacity = kValueTextBytes;
    auto* block = static_cast<char*>(MemoryManager::Alloc(capacity, __FILE__, __LINE__, true));
    char* position = block;
    if (block != nullptr)
        RValue_ToText(&position, &block, &capacity, &args[0]);
    ShowDebugMessage(block != nullptr ? block : "");
    MemoryManager::Free(block);
}

// The rest of the family comes with the event, variable, date and collector built-ins.
void InitMiscFunctions()
{
    Function_Add("show_debug_message", F_ShowDebugMessage, 1);
    Function_Add("debug_get_callstack", F_DebugGetCallstack, 0);
    InitEventFunctions();
}
