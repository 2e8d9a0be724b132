#include "Files/Function/Function_Debug.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/Code_Text.h"
#include "Files/Code/VM_Ops.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace {
// Starting size of the text of a value that is not a string.
constexpr size_t kValueTextBytes = 256;

void WriteDebugMessage(const char* text)
{
    size_t length = std::strlen(text);
    if (length <= DEBUG_MESSAGE_PIECE + 1) {
        OutputConsole.Output("%s\n", text);
        return;
    }
    size_t pieces = (length - 1) / DEBUG_MESSAGE_PIECE;
    for (size_t i = 0; i < pieces; ++i, text += DEBUG_MESSAGE_PIECE)
        OutputConsole.Output("%.*s", static_cast<int>(DEBUG_MESSAGE_PIECE), text);
    OutputConsole.Output("%s\n", text);
}
} // namespace

void F_ShowDebugMessage(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (argc < 1 || args == nullptr) {
        WriteDebugMessage("");
        return;
    }
    if (RValue_Kind(args[0]) == KIND_STRING) {
        WriteDebugMessage(VM_StringText(args[0].pRefString));
        return;
    }
    size_t capacity = kValueTextBytes;
    auto* block = static_cast<char*>(MemoryManager::Alloc(capacity, __FILE__, __LINE__, true));
    char* position = block;
    if (block != nullptr)
        RValue_ToText(&position, &block, &capacity, &args[0]);
    WriteDebugMessage(block != nullptr ? block : "");
    MemoryManager::Free(block);
}

// The rest of the family comes with the event, variable, date and collector built-ins.
void InitMiscFunctions()
{
    Function_Add("show_debug_message", F_ShowDebugMessage, 1);
}
