#include "Files/Script/Script_Main.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_NativeStruct.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Runner/Runner_Form.h"
#include "Files/Script/Script_Class.h"
#include "Platform/ByteReader.h"
#include "Platform/MemoryManager.h"

#include <cstring>

int32_t Script_Main_number = 0;
CScript** Script_Main_items = nullptr;
char** Script_Main_names = nullptr;
CCode** Script_GlobalInit_codes = nullptr;
int32_t Script_GlobalInit_number = 0;
ScriptCodeRunners g_ScriptCodeRunners = {};

namespace {
constexpr char kScriptPrefix[] = "zvl_Script_";
constexpr size_t kScriptPrefixLength = sizeof kScriptPrefix - 1;
constexpr int32_t kScriptIdBase = FUNCTION_SCRIPT_BASE;

void FreeScripts()
{
    for (int32_t i = 0; i < Script_Main_number; ++i) {
        delete Script_Main_items[i];
        MemoryManager::Free(Script_Main_names[i]);
    }
    MemoryManager::Free(Script_Main_items);
    MemoryManager::Free(Script_Main_names);
    Script_Main_items = nullptr;
    Script_Main_names = nullptr;
    Script_Main_number = 0;
}

void FreeGlobalInit()
{
    for (int32_t i = 0; i < Script_GlobalInit_number; ++i)
        delete Script_GlobalInit_codes[i];
    MemoryManager::Free(Script_GlobalInit_codes);
    Script_GlobalInit_codes = nullptr;
    Script_GlobalInit_number = 0;
}

int32_t IndexOf(int32_t id)
{
    return id >= kScriptIdBase ? id - kScriptIdBase : id;
}

// The record of a filled slot, by id or index; null otherwise.
CScript* FilledSlot(int32_t id)
{
    return Script_Data(IndexOf(id));
}
} // namespace

bool Script_Load(uint8_t* body, uint32_t length, uint8_t* /*data*/)
{
    FreeScripts();
    ByteReader r(body, length);
    const uint32_t count = r.Count(4);
    if (!r.Ok() || count > INT32_MAX) {
        Form_LoadError("the script count does not fit the chunk of %u bytes", length);
        return false;
    }
    if (count == 0)
        return true;
    Script_Main_items =
        static_cast<CScript**>(MemoryManager::Alloc(uint64_t{count} * sizeof(CScript*), __FILE__, __LINE__, true));
    Script_Main_names =
        static_cast<char**>(MemoryManager::Alloc(uint64_t{count} * sizeof(char*), __FILE__, __LINE__, true));
    if (Script_Main_items == nullptr || Script_Main_names == nullptr) {
        FreeScripts();
        Form_LoadError("no memory for %u scripts", count);
        return false;
    }
    Script_Main_number = static_cast<int32_t>(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = r.U32();
        if (entry == 0)
            continue;
        auto* script = new CScript();
        Script_Main_items[i] = script;
        if (!script->LoadFromChunk(entry))
            return false;
        Script_Main_names[i] = script->name != nullptr ? KKStrDup(script->name) : nullptr;
    }
    return true;
}

bool Script_Prepare()
{
    if (g_pFunctionPrototype == nullptr)
        g_pFunctionPrototype = CreateMethodPrototype();

    for (int32_t i = 0; i < Script_Main_number; ++i) {
        CScript* script = Script_Main_items[i];
        const char* error = "";
        if (script != nullptr && !script->Compile(&error)) {
            const char* name = Script_Main_names[i];
            KKError("COMPILATION ERROR in Script: %s\n%s", name != nullptr ? name : "", error);
            return false;
        }
    }

    FreeGlobalInit();
    const uint32_t count = g_GlobalInitCode.count;
    if (count == 0)
        return true;
    Script_GlobalInit_codes =
        static_cast<CCode**>(MemoryManager::Alloc(uint64_t{count} * sizeof(CCode*), __FILE__, __LINE__, true));
    if (Script_GlobalInit_codes == nullptr)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        CCode* code = new CCode(static_cast<int32_t>(g_GlobalInitCode.Get(i)));
        Script_GlobalInit_codes[i] = code;
        Script_GlobalInit_number = static_cast<int32_t>(i + 1);
        if (g_ScriptCodeRunners.runGlobalInit != nullptr && !g_ScriptCodeRunners.runGlobalInit(code))
            break;
    }
    return true;
}

bool Script_Perform(int32_t id, CInstance* self, CInstance* other, int32_t count, RValue* result,
                    ScriptArgumentBlock* block)
{
    CScript* script = FilledSlot(id);
    if (script == nullptr || script->code == nullptr)
        return false;
    const VMBuffer* bytecode = script->code->bytecode;
    if (bytecode == nullptr || bytecode->size == 0)
        return true;
    if (g_ScriptCodeRunners.runScript == nullptr)
        return false;
    RValue* args = block != nullptr ? block->values : nullptr;
    if (args == nullptr || count < 0)
        count = 0;
    g_ScriptCodeRunners.runScript(script->code, self, other, result, count, args);
    for (int32_t i = 0; i < count; ++i)
        RValue_SetUndefined(&args[i]);
    return true;
}

void Script_Init()
{
    if (Script_Main_items != nullptr)
        OutputConsole.Output("Script_Init called with Script_Main_number %d\n", Script_Main_number);
    FreeScripts();
}

void Script_Free()
{
    OutputConsole.Output("Script_Free called with %d and global %d\n", Script_Main_number, Script_GlobalInit_number);
    FreeScripts();
    FreeGlobalInit();
}

int32_t Script_Number()
{
    return Script_Main_number;
}

CScript* Script_Data(int32_t index)
{
    return index >= 0 && index < Script_Main_number && Script_Main_items != nullptr ? Script_Main_items[index]
                                                                                    : nullptr;
}

bool Script_Exists(int32_t id)
{
    return FilledSlot(id) != nullptr;
}

CCode* Script_GetCode(CScript* script)
{
    return script != nullptr ? script->GetCode() : nullptr;
}

int32_t Script_Find(const char* name)
{
    if (name == nullptr || Script_Main_names == nullptr)
        return -1;
    // Only filled slots have a stored name.
    for (int32_t i = Script_Main_number - 1; i >= 0; --i) {
        const char* stored = Script_Main_names[i];
        if (stored != nullptr && std::strcmp(stored, name) == 0)
            return i;
    }
    return -1;
}

int32_t Script_FindName(const char* name)
{
    if (name == nullptr || Script_Main_names == nullptr)
        return -1;
    for (int32_t i = Script_Main_number - 1; i >= 0; --i) {
        const char* stored = Script_Main_names[i];
        if (stored == nullptr)
            continue;
        const bool prefixed = std::strncmp(stored, kScriptPrefix, kScriptPrefixLength) == 0 &&
                              std::strcmp(stored + kScriptPrefixLength, name) == 0;
        if (prefixed || std::strcmp(stored, name) == 0)
            return i + kScriptIdBase;
    }
    return -1;
}

const char* Script_GetName(int32_t id)
{
    const char* name = Script_GetRawName(IndexOf(id));
    return std::strncmp(name, kScriptPrefix, kScriptPrefixLength) == 0 ? name + kScriptPrefixLength : name;
}

const char* Script_GetRawName(int32_t index)
{
    if (Script_Data(index) == nullptr || Script_Main_names == nullptr || Script_Main_names[index] == nullptr)
        return "<undefined>";
    return Script_Main_names[index];
}

CScript* Script_FindByCodeIndex(int32_t codeIndex)
{
    for (int32_t i = 0; i < Script_Main_number; ++i) {
        CScript* script = Script_Main_items[i];
        if (script != nullptr && script->code != nullptr && script->code->index == codeIndex)
            return script;
    }
    return nullptr;
}

CScript* Script_FindByFunction(BuiltinFunction /*function*/)
{
    return nullptr;
}

CScript* Script_FindSibling(const char* name)
{
    CScript* named = Script_Data(Script_Find(name));
    if (named == nullptr || named->code == nullptr || named->code->bytecode == nullptr)
        return nullptr;
    const uint32_t* words = named->code->bytecode->words;
    for (int32_t i = Script_Main_number - 1; i >= 0; --i) {
        const CScript* script = Script_Main_items[i];
        if (script == nullptr || script->code == nullptr || script->code->parentOffset != 0)
            continue;
        const VMBuffer* bytecode = script->code->bytecode;
        if (bytecode != nullptr && bytecode->words == words)
            return Script_Main_items[i];
    }
    return nullptr;
}
