#include "Files/Debug/Debug_GameData.h"

#include "Files/Base/Console.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Code/VM_Services.h"
#include "Files/Debug/Debug_Inspect.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Debug/Debug_Packet.h"
#include "Files/Runner/Runner_Form.h"
#include "Files/Support/Support_OS.h"

namespace {
constexpr uint32_t TAG_VERSION = 0x5645525Fu;
constexpr uint32_t TAG_CODE = 0x434F4445u;
constexpr uint32_t TAG_OBJECTS = 0x4F424A5Fu;
constexpr uint32_t TAG_SCRIPTS = 0x53435254u;
constexpr uint32_t TAG_FUNCTIONS = 0x46554E43u;
constexpr uint32_t TAG_ROOM_CODE = 0x43434F44u;
constexpr uint32_t TAG_TIMELINES = 0x544D4C4Eu;

void U32(IBuffer* b, uint32_t v)
{
    b->WriteNumber(BUFFER_U32, v);
}

uint64_t CodeAddress(const CCode* code)
{
    return code != nullptr && code->bytecode != nullptr ? reinterpret_cast<uint64_t>(code->bytecode->words) : 0;
}

// The code list is kept newest first; the packet lists it as the list stands.
uint32_t WriteCodeEntries(IBuffer* b)
{
    const int32_t at = Debug_BeginCount(b);
    uint32_t count = 0;
    for (CCode* code = g_pCCodeList; code != nullptr; code = code->next) {
        U32(b, static_cast<uint32_t>(code->index));
        Debug_WriteString(b, code->name);
        ++count;
    }
    Debug_PatchCount(b, at, count);
    return count;
}
} // namespace

void Debug_WriteObjects(IBuffer* b)
{
    // No object types are loaded by this runner yet: an empty section.
    const int32_t at = Debug_BeginCount(b);
    Debug_PatchCount(b, at, 0);
}

void Debug_WriteScripts(IBuffer* b)
{
    const int32_t count = g_ppScripts != nullptr && g_ScriptCount > 0 ? g_ScriptCount : 0;
    U32(b, static_cast<uint32_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        CScript* script = g_ppScripts[i];
        CCode* code = script != nullptr ? script->m_pCode : nullptr;
        if (code != nullptr && code->index != -1) {
            U32(b, static_cast<uint32_t>(code->index) & 0x7FFFFFFFu);
            const uint64_t address = CodeAddress(code);
            b->WriteU64(address);
            b->WriteU64(address + code->parentOffset);
        } else {
            U32(b, 0xFFFFFFFFu);
        }
        Debug_WriteString(b, script != nullptr ? script->m_pName : nullptr);
    }
}

void Debug_WriteFunctionNames(IBuffer* b)
{
    const int32_t functions = g_BuiltinFunctions.records != nullptr ? g_BuiltinFunctions.count : 0;
    U32(b, static_cast<uint32_t>(functions));
    for (int32_t i = 0; i < functions; ++i)
        Debug_WriteString(b, g_BuiltinFunctions.records[i].name);
    const int32_t at = Debug_BeginCount(b);
    uint32_t count = 0;
    const int32_t slots = g_CodeTables.newerBytecode ? (g_VariableNames.data != nullptr ? g_VariableNames.count : 0)
                                                     : (g_OldVariableNames != nullptr ? g_OldVariableCount : 0);
    for (int32_t slot = 0; slot < slots; ++slot) {
        const char* name = Variable_GetName(0, VARIABLE_ID_BASE + slot);
        if (name == nullptr)
            continue;
        b->WriteNumber(BUFFER_S32, VARIABLE_ID_BASE + slot);
        Debug_WriteString(b, name);
        ++count;
    }
    Debug_PatchCount(b, at, count);
    g_DebugVariableIdLimit = VARIABLE_ID_BASE + slots;
}

void Debug_WriteRoomCode(IBuffer* b)
{
    // No rooms are loaded by this runner yet.
    U32(b, 0);
}

void Debug_SendGameData(kkSocket* connection, IBuffer* b)
{
    Debug_BeginPacket(b, DEBUG_CMD_GAME_DATA);
    U32(b, TAG_VERSION);
    U32(b, DEBUG_PROTOCOL_VERSION);
    U32(b, static_cast<uint32_t>(OS_GetType()));
    U32(b, TAG_CODE);
    const uint32_t entries = WriteCodeEntries(b);
    DebugConsole.Output("%d code buffers added (%d)\n", static_cast<int32_t>(entries), b->m_Position);
    U32(b, TAG_OBJECTS);
    Debug_WriteObjects(b);
    U32(b, TAG_SCRIPTS);
    Debug_WriteScripts(b);
    U32(b, TAG_FUNCTIONS);
    Debug_WriteFunctionNames(b);
    U32(b, TAG_ROOM_CODE);
    Debug_WriteRoomCode(b);
    U32(b, TAG_TIMELINES);
    // No timelines are loaded by this runner yet.
    U32(b, 0);
    Debug_EndPacket(connection, b);
}

void Debug_SendKKDebug(kkSocket* connection, IBuffer* b)
{
    b->Seek(0, 0);
    U32(b, DEBUG_MAGIC);
    U32(b, 0);
    if (g_DebugInfo.data != nullptr && g_DebugInfo.size > 0)
        b->WriteBlock(g_DebugInfo.data, 1, static_cast<int32_t>(g_DebugInfo.size));
    else
        U32(b, 0);
    DebugConsole.Output("Debug_SendKKDebug: packet size %d\n", b->m_Position);
    const int32_t end = b->m_Position;
    b->Seek(0, 4);
    U32(b, static_cast<uint32_t>(end));
    b->Seek(0, end);
    Debug_Send(connection, b->m_pData, end);
}
