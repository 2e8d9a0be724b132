/*
 * Builds the two large packets that describe the game to the debugger: its code, objects, scripts,
 * names, room code and timelines, and the raw debug information. Debug_SendGameData writes a tag
 * before each section and calls the section writers in a fixed order on one buffer. Lists with
 * skipped or uncounted entries start with a placeholder count that is patched once the entries are
 * written. Writing the function names also sets g_DebugVariableIdLimit, which later instance dumps
 * depend on. Debug_SendKKDebug frames its own packet by hand instead.
 */
#include "Files/Debug/Debug_GameData.h"

#include "Files/Base/Console.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Exec.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Code/VM_Services.h"
#include "Files/Debug/Debug_Inspect.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Debug/Debug_Packet.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/GameFile/GameFile_DebugInfo.h"
#include "Files/Script/Script_Class.h"
#include "Files/Script/Script_Main.h"
#include "Files/Support/Support_OS.h"
#include "Files/TimeLine/TimeLine_Main.h"

#include <cstring>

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

// Gives the address of the first code word, the base from which breakpoint addresses are reckoned,
// or 0 when there is no code.
uint64_t CodeAddress(const CCode* code)
{
    return code != nullptr && code->bytecode != nullptr ? reinterpret_cast<uint64_t>(code->bytecode->words) : 0;
}

constexpr int32_t LISTED_EVENT_TYPES = 15;

// Missing code still takes both fields, index 0xFFFFFFFF and address 0, so the reader can step
// over it without a special case.
void WriteCode(IBuffer* b, const CCode* code)
{
    U32(b, code != nullptr ? static_cast<uint32_t>(code->index) : 0xFFFFFFFFu);
    b->WriteU64(CodeAddress(code));
}

// The event lists of one object, one per event type 0 to 14, each in the order of the event map.
void WriteEventLists(IBuffer* b, const CObject* object)
{
    const EventMap::Element* elements = object->m_events.Elements();
    for (int32_t type = 0; type < LISTED_EVENT_TYPES; ++type) {
        const int32_t at = Debug_BeginCount(b);
        uint32_t count = 0;
        // The map is a hash table, so the whole capacity is walked and slots with hash 0 are
        // empty. The upper half of a key is the event type and the lower half its sub-number: key
        // 0x0000000300000001 goes into the list of type 3 with number 1.
        for (int32_t i = 0; elements != nullptr && i < object->m_events.Capacity(); ++i) {
            if (elements[i].hash == 0 || (elements[i].key >> 32) != type)
                continue;
            const CCode* code = elements[i].value != nullptr ? elements[i].value->m_pCode : nullptr;
            U32(b, static_cast<uint32_t>(elements[i].key & 0xFFFFFFFF));
            WriteCode(b, code);
            Debug_WriteString(b, code != nullptr ? code->name : nullptr);
            ++count;
        }
        // An empty list keeps the placeholder that Debug_BeginCount put there.
        if (count != 0)
            Debug_PatchCount(b, at, count);
    }
}

// The name of the next placed instance with creation code, from the debug-symbol file's "INST"
// table: entry i is the offset of a record whose first word is the offset of the name text.
const char* InstanceCodeName(uint32_t entry)
{
    // The symbols are loaded on demand, so this call must come before the tables are looked at.
    Code_NeedDebugSymbols();
    const DebugInfoTables& info = g_DebugInfo;
    if (info.data == nullptr || entry >= info.instanceCodes.count)
        return nullptr;
    const uint32_t record = info.instanceCodes.Get(entry);
    // The sum is made in 64 bits: in 32 bits, record 0xFFFFFFFE plus 4 would wrap to 2 and pass
    // the size check.
    if (record == 0 || uint64_t{record} + 4 > info.size)
        return nullptr;
    uint32_t name;
    // Copied bytewise because a record offset need not be aligned for a uint32_t.
    std::memcpy(&name, info.data + record, sizeof name);
    // The terminating zero must lie inside the data too, as the result is handed on as a plain C
    // string.
    if (name == 0 || name >= info.size || std::memchr(info.data + name, '\0', info.size - name) == nullptr)
        return nullptr;
    return reinterpret_cast<const char*>(info.data + name);
}

// The code that a timeline moment runs: an event record, or a script reference (index x 2 + 1).
const CCode* MomentCode(uint64_t moment)
{
    // The lowest bit tells the two forms apart: moment 7 is script 3, while an even value is the
    // pointer itself and 0 means no event.
    if ((moment & 1) != 0) {
        const CScript* script = Script_Data(static_cast<int32_t>(moment >> 1));
        return script != nullptr ? script->m_pCode : nullptr;
    }
    const auto* event = reinterpret_cast<const CEvent*>(moment);
    return event != nullptr ? event->m_pCode : nullptr;
}

void WriteTimelines(IBuffer* b)
{
    const int32_t count = TimeLine_Count();
    U32(b, static_cast<uint32_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        Debug_WriteString(b, TimeLine_GetName(i));
        const CTimeLine* timeline = TimeLine_Data(i);
        // A timeline without data still sends its name and 0 moments, so that the entries stay
        // aligned with the timeline indices.
        const int32_t moments = timeline != nullptr ? timeline->GetMomentCount() : 0;
        U32(b, static_cast<uint32_t>(moments));
        for (int32_t m = 0; m < moments; ++m) {
            U32(b, static_cast<uint32_t>(timeline->GetTime(m)));
            WriteCode(b, MomentCode(timeline->GetEvent(m)));
        }
    }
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
    const int32_t at = Debug_BeginCount(b);
    uint32_t count = 0;
    for (int32_t index = 0; index < g_ObjectCount; ++index) {
        const CObject* object = Object_Data(index);
        if (object == nullptr)
            continue;
        // Missing objects are skipped above, so position in the list says nothing and each entry
        // carries its own index.
        U32(b, static_cast<uint32_t>(object->m_index));
        U32(b, object->m_flags);
        U32(b, static_cast<uint32_t>(object->m_spriteIndex));
        U32(b, static_cast<uint32_t>(object->m_maskIndex));
        U32(b, static_cast<uint32_t>(object->m_depth));
        U32(b, static_cast<uint32_t>(object->m_parentIndex));
        Debug_WriteString(b, object->m_pName);
        WriteEventLists(b, object);
        ++count;
    }
    Debug_PatchCount(b, at, count);
}

void Debug_WriteScripts(IBuffer* b)
{
    // Every slot is written here, empty ones included, so a script's position in the list is its
    // index.
    const int32_t count = g_ppScripts != nullptr && g_ScriptCount > 0 ? g_ScriptCount : 0;
    U32(b, static_cast<uint32_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        CScript* script = g_ppScripts[i];
        CCode* code = script != nullptr ? script->m_pCode : nullptr;
        if (code != nullptr && code->index != -1) {
            // Clearing the top bit keeps a real index from ever equalling the 0xFFFFFFFF that
            // marks a script without code. After that mark no addresses follow, just the name.
            U32(b, static_cast<uint32_t>(code->index) & 0x7FFFFFFFu);
            const uint64_t address = CodeAddress(code);
            b->WriteU64(address);
            // The second address is where this script begins inside the shared words; with
            // parentOffset 0 both addresses are the same.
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
    // Newer and older bytecode keep their variable names in different tables; a missing table
    // counts as no slots.
    const int32_t slots = g_CodeTables.newerBytecode ? (g_VariableNames.data != nullptr ? g_VariableNames.count : 0)
                                                     : (g_OldVariableNames != nullptr ? g_OldVariableCount : 0);
    for (int32_t slot = 0; slot < slots; ++slot) {
        const char* name = Variable_GetName(0, VARIABLE_ID_BASE + slot);
        if (name == nullptr)
            continue;
        // Slots without a name are skipped, so the id goes out with each name.
        b->WriteNumber(BUFFER_S32, VARIABLE_ID_BASE + slot);
        Debug_WriteString(b, name);
        ++count;
    }
    Debug_PatchCount(b, at, count);
    // From now on WriteInstanceVariables sends ids below this limit without a name, since the
    // editor has just received them. Variables given ids later lie at or above it.
    g_DebugVariableIdLimit = VARIABLE_ID_BASE + slots;
}

void Debug_WriteRoomCode(IBuffer* b)
{
    const auto rooms = static_cast<int32_t>(Room_Count());
    U32(b, static_cast<uint32_t>(rooms));
    // Runs on through all rooms, not per room: the name table has one entry for each instance that
    // is written below. Changing which instances are skipped would shift every later name.
    uint32_t nameEntry = 0;
    for (int32_t index = 0; index < rooms; ++index) {
        Debug_WriteString(b, Room_GetName(index));
        const CRoom* room = Room_Data(index);
        const CCode* creationCode = room != nullptr ? room->m_pCreationCode.get() : nullptr;
        // A room without creation code gets the mark alone, with no address after it, unlike what
        // WriteCode writes for null.
        if (creationCode != nullptr)
            WriteCode(b, creationCode);
        else
            U32(b, 0xFFFFFFFFu);
        const int32_t at = Debug_BeginCount(b);
        uint32_t count = 0;
        if (room != nullptr && room->m_pDataInstances != nullptr) {
            for (const RoomInstanceRecord& record : *room->m_pDataInstances) {
                const CCode* code = record.id >= 0 ? Code_GetEntry(record.creationCode) : nullptr;
                if (code == nullptr || code->index == -1)
                    continue;
                WriteCode(b, code);
                Debug_WriteString(b, InstanceCodeName(nameEntry++));
                U32(b, static_cast<uint32_t>(record.id));
                ++count;
            }
        }
        Debug_PatchCount(b, at, count);
    }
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
    WriteTimelines(b);
    Debug_EndPacket(connection, b);
}

void Debug_SendKKDebug(kkSocket* connection, IBuffer* b)
{
    b->Seek(0, 0);
    U32(b, DEBUG_MAGIC);
    // Holds the place of the packet length, which is filled in at offset 4 once the end is known.
    U32(b, 0);
    Code_NeedDebugSymbols();
    if (g_DebugInfo.data != nullptr && g_DebugInfo.size > 0)
        b->WriteBlock(g_DebugInfo.data, 1, static_cast<int32_t>(g_DebugInfo.size));
    else
        U32(b, 0);
    DebugConsole.Output("Debug_SendKKDebug: packet size %d\n", b->m_Position);
    const int32_t end = b->m_Position;
    // The length counts the header as well: with no debug information the packet is magic, length
    // and a zero word, so 12 is written. The position then returns to the end.
    b->Seek(0, 4);
    U32(b, static_cast<uint32_t>(end));
    b->Seek(0, end);
    Debug_Send(connection, b->m_pData, end);
}
