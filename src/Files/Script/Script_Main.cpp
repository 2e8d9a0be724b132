/*
 * Keeps the scripts in parallel arrays indexed by slot, with null for an empty slot, and finds
 * them by name, id, code record or bytecode. Script_Load builds the records and name copies,
 * Script_Compile then gives each filled slot a code record, and Script_RunGlobalInit executes the
 * start-up code, whose records are held apart from the table. Script records, names and code rooms
 * lie in shared blocks that FreeScripts releases together. g_ScriptNamesVersion tells Script_Find
 * when its name index is out of date.
 */
#include "Files/Script/Script_Main.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Exec.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_NativeStruct.h"
#include "Files/Code/Code_ScriptRef.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/VMBuffer.h"
#include "Files/GameFile/GameFile_Form.h"
#include "Files/GameFile/GameFile_Tables.h"
#include "Platform/ByteReader.h"
#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"

#include <cstring>
#include <new>

int32_t g_ScriptCount = 0;
CScript** g_ppScripts = nullptr;
char** g_ppScriptNames = nullptr;
CCode** g_ppGlobalInitCode = nullptr;
int32_t g_GlobalInitCodeCount = 0;
uint32_t g_ScriptNamesVersion = 0;

namespace {
constexpr char kScriptPrefix[] = "zvl_Script_";
constexpr size_t kScriptPrefixLength = sizeof kScriptPrefix - 1;
constexpr int32_t kScriptIdBase = FUNCTION_SCRIPT_BASE;

// The table's storage: the records of the filled slots, their name copies and their code records
// each lie in one block, so that a game of thousands of scripts makes and frees a handful of blocks
// rather than several per script.
CScript* s_records = nullptr;
// Null-terminated copies back to back; g_ppScriptNames points into this block, so its entries are
// not freed one by one.
char* s_names = nullptr;
// Slot i builds its code record in room i; the rooms of empty slots stay raw memory.
CScript::CodeRoom* s_codeRooms = nullptr;

// Releases every code record that lies in the table's code block, then the block.
void FreeCodeRooms()
{
    // The code records' destructors have to run while the block still exists. Records made on the
    // heap are passed over, as their memory is not part of it.
    for (int32_t i = 0; i < g_ScriptCount; ++i)
        if (g_ppScripts[i] != nullptr && g_ppScripts[i]->m_codeInRoom)
            g_ppScripts[i]->ReleaseCode();
    MemoryManager::Free(s_codeRooms);
    s_codeRooms = nullptr;
}

void FreeScripts()
{
    ++g_ScriptTableVersion;
    ++g_ScriptNamesVersion;
    for (int32_t i = 0; i < g_ScriptCount; ++i) {
        CScript* script = g_ppScripts[i];
        if (script == nullptr)
            continue;
        // The destructor does not release the code, so that is done first, and both steps need the
        // blocks freed below. It is called by hand because placement new made the record inside
        // s_records.
        script->ReleaseCode();
        script->~CScript();
    }
    MemoryManager::Free(s_codeRooms);
    MemoryManager::Free(s_records);
    MemoryManager::Free(s_names);
    MemoryManager::Free(g_ppScripts);
    MemoryManager::Free(g_ppScriptNames);
    s_codeRooms = nullptr;
    s_records = nullptr;
    s_names = nullptr;
    g_ppScripts = nullptr;
    g_ppScriptNames = nullptr;
    g_ScriptCount = 0;
}

// Copies the filled slots' names into one block that the table owns.
bool CopyNames()
{
    // The first pass sizes the block and the second fills it: the names "a" and "bcd" need 2 + 4 =
    // 6 bytes, and the second copy starts at offset 2.
    size_t bytes = 0;
    for (int32_t i = 0; i < g_ScriptCount; ++i)
        if (g_ppScripts[i] != nullptr && g_ppScripts[i]->m_pName != nullptr)
            bytes += std::strlen(g_ppScripts[i]->m_pName) + 1;
    if (bytes == 0)
        return true;
    s_names = static_cast<char*>(MemoryManager::Alloc(bytes, __FILE__, __LINE__, false));
    if (s_names == nullptr)
        return false;
    char* next = s_names;
    for (int32_t i = 0; i < g_ScriptCount; ++i) {
        const char* name = g_ppScripts[i] != nullptr ? g_ppScripts[i]->m_pName : nullptr;
        if (name == nullptr)
            continue;
        const size_t length = std::strlen(name) + 1;
        std::memcpy(next, name, length);
        g_ppScriptNames[i] = next;
        next += length;
    }
    return true;
}

void FreeGlobalInit()
{
    // The count covers only records already made, so after a run that stopped early the unused
    // tail of the array is not visited.
    for (int32_t i = 0; i < g_GlobalInitCodeCount; ++i)
        delete g_ppGlobalInitCode[i];
    MemoryManager::Free(g_ppGlobalInitCode);
    g_ppGlobalInitCode = nullptr;
    g_GlobalInitCodeCount = 0;
}

// Maps both 100003 and 3 to 3. A negative value passes through and is turned away by Script_Data.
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

bool Script_Load(const FormChunk& chunk)
{
    FreeScripts();
    ByteReader r = chunk.Body();
    const uint32_t count = r.Count(4);
    if (!r.Ok() || count > INT32_MAX) {
        Form_LoadError("the script count does not fit the chunk of %u bytes", chunk.length);
        return false;
    }
    if (count == 0)
        return true;
    // Both pointer arrays have to start out null: the loop below skips an empty slot without
    // writing to it, and null is what marks it empty.
    g_ppScripts =
        static_cast<CScript**>(MemoryManager::Alloc(uint64_t{count} * sizeof(CScript*), __FILE__, __LINE__, true));
    g_ppScriptNames =
        static_cast<char**>(MemoryManager::Alloc(uint64_t{count} * sizeof(char*), __FILE__, __LINE__, true));
    s_records =
        static_cast<CScript*>(MemoryManager::Alloc(uint64_t{count} * sizeof(CScript), __FILE__, __LINE__, false));
    // g_ScriptCount is still 0 here, so FreeScripts visits no slot and just releases the blocks
    // that were obtained.
    if (g_ppScripts == nullptr || g_ppScriptNames == nullptr || s_records == nullptr) {
        FreeScripts();
        Form_LoadError("no memory for %u scripts", count);
        return false;
    }
    g_ScriptCount = static_cast<int32_t>(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = r.U32();
        if (entry == 0)
            continue;
        // Slot i takes record i of the block. Where the entry is 0 that memory is never
        // constructed, which is why FreeScripts destroys filled slots only.
        CScript* script = new (s_records + i) CScript();
        g_ppScripts[i] = script;
        if (!script->LoadFromChunk(chunk.File(), entry))
            return false;
    }
    if (!CopyNames()) {
        FreeScripts();
        Form_LoadError("no memory for the names of %u scripts", count);
        return false;
    }
    ++g_ScriptTableVersion;
    ++g_ScriptNamesVersion;
    return true;
}

bool Script_Compile()
{
    if (g_pFunctionPrototype == nullptr)
        g_pFunctionPrototype = CreateMethodPrototype();

    // Code records of an earlier compile lie in the old block and must be gone before s_codeRooms
    // is replaced.
    FreeCodeRooms();
    if (g_ScriptCount > 0) {
        s_codeRooms = static_cast<CScript::CodeRoom*>(
            MemoryManager::Alloc(uint64_t(g_ScriptCount) * sizeof(CScript::CodeRoom), __FILE__, __LINE__, false));
        if (s_codeRooms == nullptr) {
            KKError("COMPILATION ERROR: no memory for the code of %d scripts", g_ScriptCount);
            return false;
        }
    }
    for (int32_t i = 0; i < g_ScriptCount; ++i) {
        CScript* script = g_ppScripts[i];
        const char* error = "";
        if (script != nullptr && !script->Compile(&error, s_codeRooms + i)) {
            const char* name = g_ppScriptNames[i];
            KKError("COMPILATION ERROR in Script: %s\n%s", name != nullptr ? name : "", error);
            return false;
        }
    }
    return true;
}

bool Script_RunGlobalInit(bool (*gameEnded)())
{
    FreeGlobalInit();
    const uint32_t count = g_GlobalInitCode.count;
    if (count == 0)
        return true;
    g_ppGlobalInitCode =
        static_cast<CCode**>(MemoryManager::Alloc(uint64_t{count} * sizeof(CCode*), __FILE__, __LINE__, true));
    if (g_ppGlobalInitCode == nullptr)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        // If the third of five entries ends the game, the fourth is never made, the count stays 3
        // and the function still returns true.
        if (gameEnded())
            break;
        CCode* code = new CCode(static_cast<int32_t>(g_GlobalInitCode.Get(i)));
        g_ppGlobalInitCode[i] = code;
        // Counted before it runs, so FreeGlobalInit covers this record too. The records outlive
        // their run, until the next Script_RunGlobalInit or Script_Free.
        g_GlobalInitCodeCount = static_cast<int32_t>(i + 1);
        RValue result;
        result.v64 = 0;
        result.flags = 0;
        result.kind = KIND_UNDEFINED;
        Code_Execute(g_pGlobalObject, g_pGlobalObject, code, &result);
        RValue_Free(&result);
    }
    return true;
}

void Script_Init()
{
    if (g_ppScripts != nullptr)
        DebugConsole.Output("Script_Init called with Script_Main_number %d\n", g_ScriptCount);
    FreeScripts();
}

void Script_Free()
{
    DebugConsole.Output("Script_Free called with %d and global %d\n", g_ScriptCount, g_GlobalInitCodeCount);
    FreeScripts();
    FreeGlobalInit();
}

int32_t Script_Number()
{
    return g_ScriptCount;
}

bool Script_Exists(int32_t id)
{
    return FilledSlot(id) != nullptr;
}

int32_t Script_Find(const char* name)
{
    if (name == nullptr || g_ppScriptNames == nullptr)
        return -1;
    // The loader looks up every function name of the game: an index keeps that linear. Its keys are
    // the stored names themselves, so it is built again whenever they may have changed.
    static CHashMap<const char*, int32_t> index;
    static const char* const* indexedNames = nullptr;
    static int32_t indexedCount = -1;
    static uint32_t indexedVersion = 0;
    // A new table can land at the old address with the same number of slots, so pointer and count
    // alone could miss the change; the version catches it.
    if (indexedNames != g_ppScriptNames || indexedCount != g_ScriptCount || indexedVersion != g_ScriptNamesVersion) {
        index.Init(g_ScriptCount * 2);
        // Only filled slots have a stored name; of equal names the last slot is found.
        for (int32_t i = 0; i < g_ScriptCount; ++i)
            if (g_ppScriptNames[i] != nullptr)
                index.Insert(g_ppScriptNames[i], i);
        indexedNames = g_ppScriptNames;
        indexedCount = g_ScriptCount;
        indexedVersion = g_ScriptNamesVersion;
    }
    const auto* found = index.Find(name);
    return found != nullptr ? found->value : -1;
}

int32_t Script_FindName(const char* name)
{
    if (name == nullptr || g_ppScriptNames == nullptr)
        return -1;
    // Both spellings are tried on a slot before moving down, so the highest slot wins whichever
    // form it has: "Move" matches "zvl_Script_Move" as well as "Move", and slot 7 gives 100007.
    for (int32_t i = g_ScriptCount - 1; i >= 0; --i) {
        const char* stored = g_ppScriptNames[i];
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
    // The placeholder "<undefined>" lacks the prefix and passes through unchanged. A real name
    // points into the table's own copy and is valid until the table is freed.
    const char* name = Script_GetRawName(IndexOf(id));
    return std::strncmp(name, kScriptPrefix, kScriptPrefixLength) == 0 ? name + kScriptPrefixLength : name;
}

const char* Script_GetRawName(int32_t index)
{
    if (Script_Data(index) == nullptr || g_ppScriptNames == nullptr || g_ppScriptNames[index] == nullptr)
        return "<undefined>";
    return g_ppScriptNames[index];
}

CScript* Script_FindByCodeIndex(int32_t codeIndex)
{
    for (int32_t i = 0; i < g_ScriptCount; ++i) {
        CScript* script = g_ppScripts[i];
        if (script != nullptr && script->m_pCode != nullptr && script->m_pCode->index == codeIndex)
            return script;
    }
    return nullptr;
}

CScript* Script_FindByFunction(BuiltinFunction /*function*/)
{
    return nullptr;
}

uint32_t Method_GetScriptIndex(const RValue* method)
{
    const auto* object = static_cast<const CScriptRef*>(method->pObj);
    // An object with a code record is matched by the record's address and never falls back to the
    // built-ins, even when no slot holds it. Slot 12 gives 100012.
    if (object->m_pCode != nullptr) {
        for (int32_t i = g_ScriptCount - 1; i >= 0; --i) {
            const CScript* script = Script_Data(i);
            if (script != nullptr && script->GetCode() == object->m_pCode)
                return static_cast<uint32_t>(i + FUNCTION_SCRIPT_BASE);
        }
        return UINT32_MAX;
    }
    // Without a code record the native function decides, and the answer is its plain position in
    // the registry.
    for (int32_t i = g_BuiltinFunctions.count - 1; i >= 0; --i) {
        if (g_BuiltinFunctions.records[i].function == object->m_pNativeFunction)
            return static_cast<uint32_t>(i);
    }
    return UINT32_MAX;
}

CScript* Script_FindSibling(const char* name)
{
    CScript* named = Script_Data(Script_Find(name));
    if (named == nullptr || named->m_pCode == nullptr || named->m_pCode->bytecode == nullptr)
        return nullptr;
    // Sharing is judged by the address of the words, not by their contents. The named script
    // itself is the answer when it is the highest match that is not nested.
    const uint32_t* words = named->m_pCode->bytecode->words;
    for (int32_t i = g_ScriptCount - 1; i >= 0; --i) {
        const CScript* script = g_ppScripts[i];
        if (script == nullptr || script->m_pCode == nullptr || script->m_pCode->parentOffset != 0)
            continue;
        const VMBuffer* bytecode = script->m_pCode->bytecode;
        if (bytecode != nullptr && bytecode->words == words)
            return g_ppScripts[i];
    }
    return nullptr;
}
