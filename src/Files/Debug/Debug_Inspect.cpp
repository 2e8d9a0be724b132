/*
 * Answers the debugger's read commands by writing game state into the reply buffer. Debug_Reply
 * opens the packet, Debug_ReadCommand picks the writer, and that writer takes its arguments from
 * the shared request, so it must consume exactly its own for the next command of a bundle to be
 * read correctly. Lists of unknown length get a placeholder count that is patched afterwards.
 * Object addresses sent by the editor are looked up in the object table before anything is read
 * through them. Status and frame replies also empty parts of g_DebugLink, so asking for them
 * changes state.
 */
#include "Files/Debug/Debug_Inspect.h"

#include "Files/Base/Console.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/GC_ObjectTable.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Code/VM_Call.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_RunningCode.h"
#include "Files/Code/VM_Services.h"
#include "Files/Code/Variable_BuiltInTable.h"
#include "Files/Debug/Debug_Expression.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Debug/Debug_Packet.h"
#include "Files/Debug/Profiler.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Current.h"
#include "Files/Object/Object_IdMap.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/Support/Support_Data_Structures_Grid.h"
#include "Files/Support/Support_Data_Structures_Tables.h"
#include "Platform/MemoryManager.h"

#include <climits>
#include <cstring>
#include <utility>

// Variable ids below this are known to the editor by number. It stays 0 until
// Debug_WriteFunctionNames sets it, and until then instance variables with ids of 0 or more are
// sent by name.
int32_t g_DebugVariableIdLimit = 0;

namespace {
// These limits bound the size of a reply and the length of the chains that are followed.
constexpr int32_t MAX_CALL_RECORDS = 100;
constexpr int32_t MAX_PROTOTYPE_DEPTH = 64;
constexpr int32_t GRID_ALL_CELLS = 400;
constexpr int32_t BUFFER_PAGE = 1024;

// Bits of the word that opens a frame request. A section that is switched off still writes an
// empty count or a mark, so the reply keeps its layout.
enum FrameFlag : int32_t {
    FRAME_ROOM_INSTANCES = 1 << 0,
    FRAME_RENDER_STATE = 1 << 1,
    FRAME_TEXTURES = 1 << 2,
    FRAME_GLOBALS = 1 << 3,
    FRAME_LOCALS = 1 << 4,
    FRAME_SELF = 1 << 5,
    FRAME_CALL_STACK = 1 << 6,
};

void U32(IBuffer* b, uint32_t v)
{
    b->WriteNumber(BUFFER_U32, v);
}

void S32(IBuffer* b, int32_t v)
{
    b->WriteNumber(BUFFER_S32, v);
}

void F32(IBuffer* b, double v)
{
    b->WriteNumber(BUFFER_F32, v);
}

// A built-in variable of the instance through its getter; fallback when it is not registered or
// gives no number.
double Builtin(KKObjectBase* instance, const char* name, double fallback, int32_t index = INT32_MIN)
{
    // The lookup goes by name on each call, so a name this game does not register costs nothing
    // but the fallback.
    const int32_t row = Variable_BuiltIn_Find(name);
    if (row < 0 || g_BuiltInVariables[row].getter == nullptr)
        return fallback;
    RValue value{};
    value.kind = KIND_UNDEFINED;
    if (!g_BuiltInVariables[row].getter(static_cast<CInstance*>(instance), index, &value)) {
        RValue_Free(&value);
        return fallback;
    }
    // The getter may give a string, an object or undefined; those count as no number and yield the
    // fallback. The value is freed on both ways out.
    const uint32_t kind = RValue_Kind(value);
    double result = fallback;
    if (kind == KIND_NUMBER || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL)
        result = RValue_ToReal(&value);
    RValue_Free(&value);
    return result;
}

bool IsUnset(const RValue* value)
{
    return RValue_Kind(*value) == KIND_UNSET;
}

// Calls fn(id, cell) for the inline slots and then the map entries of the object.
template <typename Fn> void ForEachSlot(KKObjectBase* object, Fn fn)
{
    if (object == nullptr)
        return;
    // An inline slot's index is its variable id, while a map entry carries the id as its key.
    if (object->m_pInlineSlots != nullptr) {
        for (uint32_t id = 0; id < object->m_numInlineSlots; ++id)
            fn(static_cast<int32_t>(id), &object->m_pInlineSlots[id]);
    }
    if (object->m_pProperties == nullptr)
        return;
    // The table and its capacity are fetched once, so fn must not add variables to the object: if
    // the map grew, the walk would go on in the old table.
    const PropertyMap::Element* elements = object->m_pProperties->Elements();
    const int32_t capacity = object->m_pProperties->Capacity();
    for (int32_t i = 0; i < capacity; ++i) {
        if (elements[i].hash != 0 && elements[i].value != nullptr)
            fn(elements[i].key, elements[i].value);
    }
}

void WriteLocals(IBuffer* b, KKObjectBase* locals, bool on)
{
    // The count is written even when the section is off, and then stays at no entries.
    const int32_t at = Debug_BeginCount(b);
    uint32_t count = 0;
    if (on) {
        ForEachSlot(locals, [&](int32_t id, RValue* cell) {
            if (IsUnset(cell))
                return;
            S32(b, id);
            Debug_WriteValue(cell, b);
            ++count;
        });
    }
    Debug_PatchCount(b, at, count);
}

void WriteGlobals(IBuffer* b, bool on)
{
    const int32_t at = Debug_BeginCount(b);
    uint32_t count = 0;
    if (on) {
        ForEachSlot(g_pGlobalObject, [&](int32_t id, RValue* cell) {
            // Ids below the base are passed over, and the rest are sent relative to it:
            // VARIABLE_ID_BASE + 5 goes out as 5. WriteInstanceVariables sends the full id
            // instead, so the two lists cannot share a reader.
            if (id < VARIABLE_ID_BASE || IsUnset(cell))
                return;
            // Methods and containers are left out, as is an object value with a null pointer.
            if (RValue_Kind(*cell) == KIND_OBJECT &&
                (cell->pObj == nullptr || cell->pObj->m_objectKind == OBJECT_KIND_METHOD ||
                 cell->pObj->m_objectKind == OBJECT_KIND_CONTAINER))
                return;
            S32(b, id - VARIABLE_ID_BASE);
            Debug_WriteValue(cell, b);
            ++count;
        });
    }
    Debug_PatchCount(b, at, count);
}

void WriteInstanceVariables(IBuffer* b, KKObjectBase* instance)
{
    const int32_t at = Debug_BeginCount(b);
    uint32_t count = 0;
    ForEachSlot(instance, [&](int32_t id, RValue* cell) {
        if (IsUnset(cell))
            return;
        // An id the editor has been told goes out alone. Any other is sent as -1 followed by its
        // name, so the reader must look for -1 before it takes the next field.
        if (id < g_DebugVariableIdLimit) {
            S32(b, id);
        } else {
            S32(b, -1);
            Debug_WriteString(b, Variable_GetName(0, id));
        }
        Debug_WriteValue(cell, b);
        ++count;
    });
    Debug_PatchCount(b, at, count);
}

void WriteStruct(IBuffer* b, KKObjectBase* object)
{
    const int32_t at = Debug_BeginCount(b);
    uint32_t count = 0;
    int32_t depth = 0;
    // Walks from the object up its prototypes, nearest first. The depth limit ends the walk even
    // if the chain loops. A name found on several levels is written once per level, as nothing
    // here removes repeats.
    for (KKObjectBase* level = object; level != nullptr && depth < MAX_PROTOTYPE_DEPTH;
         level = level->m_pPrototype, ++depth) {
        const char* className = level->m_pClassName;
        // The shared base prototypes would add the same entries to every struct. They are skipped
        // as ancestors but still shown when the object asked for is one itself.
        if (level != object && className != nullptr &&
            (std::strcmp(className, "[[Instance]]") == 0 || std::strcmp(className, "[[Method]]") == 0))
            continue;
        ForEachSlot(level, [&](int32_t id, RValue* cell) {
            if (IsUnset(cell))
                return;
            Debug_WriteString(b, Variable_GetName(0, id));
            const RValue* value = cell;
            // Such a cell holds a property object rather than the value, so the level is asked for
            // the variable and that result is sent.
            if (RValue_Kind(*cell) == KIND_OBJECT && cell->pObj != nullptr &&
                cell->pObj->m_objectKind == OBJECT_KIND_PROPERTY)
                value = level->GetVarRef(id);
            Debug_WriteValue(value, b);
            ++count;
        });
    }
    Debug_PatchCount(b, at, count);
}

// One row of the instance dump. The reply carries no field names, so the order of the rows and
// their types are the format: moving or adding a row shifts everything after it.
struct InstanceField {
    const char* name;
    int32_t type; // BUFFER_U32, BUFFER_S32 or BUFFER_F32
    // Sent when Builtin finds no getter or no number, for example 270 for gravity_direction.
    double fallback;
};

// Fields 1 to 56 and 75 to 80 of the dump that come from built-in variables.
const InstanceField HEAD_FIELDS[] = {
    {"id", BUFFER_U32, 0},
    {"object_index", BUFFER_U32, -1},
    {"x", BUFFER_F32, 0},
    {"y", BUFFER_F32, 0},
    {"direction", BUFFER_F32, 0},
    {"friction", BUFFER_F32, 0},
    {"gravity", BUFFER_F32, 0},
    {"gravity_direction", BUFFER_F32, 270},
    {"hspeed", BUFFER_F32, 0},
    {"vspeed", BUFFER_F32, 0},
    {"speed", BUFFER_F32, 0},
    {"xprevious", BUFFER_F32, 0},
    {"yprevious", BUFFER_F32, 0},
    {"sprite_index", BUFFER_U32, -1},
    {"image_alpha", BUFFER_F32, 1},
    {"image_angle", BUFFER_F32, 0},
    {"image_blend", BUFFER_U32, 0xFFFFFF},
    {"image_index", BUFFER_F32, 0},
    {"image_number", BUFFER_U32, 0},
    {"image_speed", BUFFER_F32, 1},
    {"image_xscale", BUFFER_F32, 1},
    {"image_yscale", BUFFER_F32, 1},
};

// Fields 35 to 56: the 22 head fields and 12 alarms come before them.
const InstanceField PATH_FIELDS[] = {
    {"path_index", BUFFER_U32, -1},      {"path_position", BUFFER_F32, 0}, {"path_positionprevious", BUFFER_F32, 0},
    {"path_endaction", BUFFER_U32, 0},   {"path_scale", BUFFER_F32, 0},    {"path_speed", BUFFER_F32, 0},
    {"path_orientation", BUFFER_F32, 0}, {"xstart", BUFFER_F32, 0},        {"ystart", BUFFER_F32, 0},
    {"persistent", BUFFER_U32, 0},       {"depth", BUFFER_F32, 0},         {"visible", BUFFER_U32, 1},
    {"mask_index", BUFFER_S32, -1},      {"solid", BUFFER_U32, 0},         {"bbox_top", BUFFER_F32, 0},
    {"bbox_bottom", BUFFER_F32, 0},      {"bbox_left", BUFFER_F32, 0},     {"bbox_right", BUFFER_F32, 0},
    {"sprite_width", BUFFER_F32, 0},     {"sprite_height", BUFFER_F32, 0}, {"sprite_xoffset", BUFFER_F32, 0},
    {"sprite_yoffset", BUFFER_F32, 0},
};

// Fields 75 to 79; the layer follows as field 80 in newer games.
const InstanceField TIMELINE_FIELDS[] = {
    {"timeline_index", BUFFER_U32, -1},    {"timeline_running", BUFFER_U32, 0}, {"timeline_speed", BUFFER_F32, -1},
    {"timeline_position", BUFFER_F32, -1}, {"timeline_loop", BUFFER_U32, 0},
};

void WriteField(IBuffer* b, KKObjectBase* instance, const InstanceField& field)
{
    const double value = Builtin(instance, field.name, field.fallback);
    // Whole-number fields lose their fraction towards zero first, so 3.9 is sent as 3.
    if (field.type == BUFFER_F32)
        F32(b, value);
    else
        b->WriteNumber(field.type, static_cast<double>(static_cast<int64_t>(value)));
}

// The flag gives the width on the wire: true is written as a u32, false as an f32.
constexpr std::pair<const char*, bool> PHYSICS_FIELDS[] = {
    {"phy_active", true},
    {"phy_fixed_rotation", true},
    {"phy_angular_velocity", false},
    {"phy_linear_velocity_x", false},
    {"phy_linear_velocity_y", false},
    {"phy_speed_x", false},
    {"phy_speed_y", false},
    {"phy_position_x", false},
    {"phy_position_y", false},
    {"phy_rotation", false},
    {"phy_bullet", true},
    {"phy_com_x", false},
    {"phy_com_y", false},
    {"phy_dynamic", true},
    {"phy_kinematic", true},
    {"phy_inertia", false},
    {"phy_mass", false},
    {"phy_sleeping", true},
};

void WriteInstance(IBuffer* b, KKObjectBase* instance)
{
    for (const InstanceField& field : HEAD_FIELDS)
        WriteField(b, instance, field);
    // Fields 23 to 34. The alarm number is passed as the array index, whereas the other fields
    // leave it at INT32_MIN. An alarm that cannot be read is sent as -1.
    for (int32_t alarm = 0; alarm < 12; ++alarm)
        b->WriteNumber(BUFFER_U32, static_cast<double>(static_cast<int64_t>(Builtin(instance, "alarm", -1, alarm))));
    for (const InstanceField& field : PATH_FIELDS)
        WriteField(b, instance, field);
    // Physics fields 57 to 74, as the phy_ variables read them; 0 without a body.
    for (const auto& [name, isWord] : PHYSICS_FIELDS) {
        const double value = Builtin(instance, name, 0.0);
        // The step through int64_t matters for negative values, as converting a negative double
        // straight to an unsigned type is undefined.
        if (isWord)
            U32(b, static_cast<uint32_t>(static_cast<int64_t>(value)));
        else
            F32(b, static_cast<float>(value));
    }
    for (const InstanceField& field : TIMELINE_FIELDS)
        WriteField(b, instance, field);
    if (Runner_IsNewerGame())
        F32(b, Builtin(instance, "layer", -1));
    // Sent as a full value with its kind, so it bypasses Builtin, which would turn anything but a
    // number into the fallback. Without a getter the value stays undefined and is still written,
    // which keeps the fields after it in place.
    RValue sequence{};
    sequence.kind = KIND_UNDEFINED;
    const int32_t row = Variable_BuiltIn_Find("sequence_instance");
    if (row >= 0 && g_BuiltInVariables[row].getter != nullptr)
        g_BuiltInVariables[row].getter(static_cast<CInstance*>(instance), INT32_MIN, &sequence);
    Debug_WriteValue(&sequence, b);
    RValue_Free(&sequence);
    WriteInstanceVariables(b, instance);
}

void MemoryFigures(IBuffer* b)
{
    const int64_t pool = static_cast<int64_t>(MemoryManager::BucketBytesFree());
    // The free pool bytes are reported separately, and the debugger's own buffers are taken off so
    // that they do not show up as the game's memory. With a total of 50,000,000, a pool of
    // 4,000,000, a reply buffer of 1,000,000 and no capture, 45,000,000 is sent.
    int64_t heap = MemoryManager::TotalHeapBytes() - pool - b->m_Size;
    if (g_DebugLink.capture != nullptr)
        heap -= DEBUG_CAPTURE_SIZE;
    // The parts can add up to more than the total, so a negative result is sent as 0 instead of
    // wrapping to a huge unsigned number.
    U32(b, static_cast<uint32_t>(heap < 0 ? 0 : heap));
    b->WriteU64(static_cast<uint64_t>(pool));
}

void WriteCapture(IBuffer* b)
{
    Debug_WriteString(b, g_DebugLink.capture != nullptr ? g_DebugLink.capture : "");
    // The text is emptied once written, so each piece reaches the editor once, in whichever status
    // or paused frame reply comes first.
    if (g_DebugLink.capture != nullptr) {
        g_DebugLink.capture[0] = '\0';
        g_DebugLink.captureUsed = 0;
    }
}

void WriteStatus(IBuffer* b, DebugRequest& request)
{
    // Both arguments are taken before anything is written; the echo goes back unchanged.
    const uint32_t echo = request.U32();
    const int32_t flags = request.S32();
    U32(b, g_DebugLink.paused ? 1 : 0);
    U32(b, echo);
    if (Runner_IsNewerGame()) {
        U32(b, static_cast<uint32_t>(g_DebugLink.fpsSampleCount));
        for (int32_t i = 0; i < g_DebugLink.fpsSampleCount; ++i)
            F32(b, g_DebugLink.fpsSamples[i]);
        S32(b, Debug_Fps());
    } else {
        // The older form sends one average since the last status, or 0 when no frame was counted,
        // which also avoids dividing by zero.
        S32(b, g_DebugLink.fpsCount > 0 ? static_cast<int32_t>(g_DebugLink.fpsSum / g_DebugLink.fpsCount) : 0);
    }
    MemoryFigures(b);
    if (Runner_IsNewerGame()) {
        // The count is a u16, so at most 65535 tags are written. Debug_FreeTags then drops the
        // whole list, including any beyond that.
        const int32_t count = g_DebugLink.tagCount > 0xFFFF ? 0xFFFF : g_DebugLink.tagCount;
        b->WriteNumber(BUFFER_U16, count);
        for (int32_t i = 0; i < count; ++i) {
            b->WriteNumber(BUFFER_U16, g_DebugLink.tags[i].kind);
            Debug_WriteString(b, g_DebugLink.tags[i].text);
        }
        Debug_FreeTags();
    }
    WriteCapture(b);
    // A request cut short leaves the settings alone. Bit 0 switches the profiler on and bit 1
    // switches frame pacing off: flags 3 gives profiling without pacing, flags 0 pacing without
    // profiling.
    if (!request.Failed()) {
        g_Profiler.SetEnabled((flags & 1) != 0);
        g_DebugLink.framePacing = (flags & 2) == 0;
    }
    // Comes after SetEnabled, so the profiler part already follows the new setting.
    g_Profiler.WriteToDebugger(b);
    // The figures start again here, so each status covers the time since the one before.
    g_DebugLink.fpsSampleCount = 0;
    g_DebugLink.fpsSum = 0.0f;
    g_DebugLink.fpsCount = 0;
}

// The slots handed out so far of each kind: lists, stacks, maps, queues, priorities, grids.
void WriteDsCounts(IBuffer* b)
{
    // The order is part of the format; grids are last at position 5, the kind number that
    // WriteDsPages and StoreDsValue use for them.
    for (auto count : {CountDsLists, CountDsStacks, CountDsMaps, CountDsQueues, CountDsPriorities, CountDsGrids}) {
        int32_t maxIndex = -1, length = 0;
        count(&maxIndex, &length);
        U32(b, static_cast<uint32_t>(length));
    }
}

// The current room's active instances in list order: id and object index.
void WriteRoomInstances(IBuffer* b, bool on)
{
    const int32_t at = Debug_BeginCount(b);
    uint32_t count = 0;
    // With no current room the list is empty, the same as when the section is off.
    if (on && Run_CurrentRoom != nullptr) {
        for (CInstance* instance = Run_CurrentRoom->m_pActiveHead; instance != nullptr;
             instance = instance->m_pRoomNext) {
            U32(b, static_cast<uint32_t>(instance->m_id));
            U32(b, static_cast<uint32_t>(instance->m_objectIndex));
            ++count;
        }
    }
    Debug_PatchCount(b, at, count);
}

void WriteArguments(IBuffer* b, const RValue* args, uint32_t count)
{
    U32(b, count);
    for (uint32_t i = 0; i < count; ++i)
        Debug_WriteValue(&args[i], b);
}

// The arguments a call record saved, when they lie inside the frame's value stack.
const RValue* RecordArguments(VMExec* frame, const VMCallRecord* record, uint32_t* count)
{
    const auto* args = reinterpret_cast<const uint8_t*>(record->callerArgs);
    const uint8_t* top = frame->stackBase + frame->stackSize;
    // The saved pointer must start inside the stack and all its values must end there. The product
    // is made in 64 bits, so a huge count cannot wrap and pass. On failure the count becomes 0,
    // and WriteArguments then never touches the null pointer.
    if (args == nullptr || args < frame->stackBase || args >= top ||
        uint64_t{*count} * sizeof(RValue) > uint64_t(top - args)) {
        *count = 0;
        return nullptr;
    }
    return record->callerArgs;
}

uint32_t WriteCallRecords(IBuffer* b, VMExec* frame)
{
    uint32_t written = 0;
    // Deep recursion is cut at 100 records per frame; the newest calls are the ones kept.
    const int32_t limit = frame->callDepth < MAX_CALL_RECORDS ? frame->callDepth : MAX_CALL_RECORDS;
    VMCallRecord* record = frame->callRecord;
    // The chain ends at the first record that lacks the marker or its code, whatever callDepth
    // says. The words are read through callerCode, so that test must come before the body.
    for (int32_t i = 0;
         i < limit && record != nullptr && record->marker == VM_CALL_RECORD_MARKER && record->callerCode != nullptr;
         ++i, record = record->callerRecord) {
        b->WriteU64(reinterpret_cast<uint64_t>(record->callerCode->bytecode->words));
        U32(b, record->callerPc);
        Debug_WriteInstanceRef(b, record->callerSelf);
        Debug_WriteInstanceRef(b, record->callerOther);
        // RecordArguments may lower this to 0, so it must run before the count is written.
        uint32_t count = static_cast<uint32_t>(record->callerArgCount);
        const RValue* args = RecordArguments(frame, record, &count);
        WriteArguments(b, args, count);
        WriteLocals(b, record->callerLocals, true);
        ++written;
    }
    return written;
}

void WriteCallStack(IBuffer* b, bool on)
{
    if (!on) {
        // Stands where the argument count would be and tells the reader that no call stack
        // follows.
        U32(b, 0xFFFFFFFFu);
        return;
    }
    // The running level's arguments: the frame holds them while code runs.
    const VMExec* running = g_pCurrentExec;
    RValue* args = running != nullptr ? running->arguments : g_pArgs;
    const int32_t argc = running != nullptr ? running->argumentSlots : g_ArgCount;
    WriteArguments(b, args, args != nullptr && argc > 0 ? static_cast<uint32_t>(argc) : 0);
    const int32_t at = Debug_BeginCount(b);
    uint32_t count = 0;
    for (VMExec* frame = g_pCurrentExec; frame != nullptr; frame = frame->prev) {
        // WriteFrame has already sent the position of the current frame, so only its call records
        // are added here. Older frames add themselves and then their records: two records in the
        // current frame and one in a single older frame give a count of 2 + 1 + 1 = 4.
        if (frame != g_pCurrentExec) {
            b->WriteU64(reinterpret_cast<uint64_t>(VM_FrameWords(frame)));
            U32(b, static_cast<uint32_t>(frame->pc));
            Debug_WriteInstanceRef(b, frame->self);
            Debug_WriteInstanceRef(b, frame->other);
            WriteArguments(b, frame->arguments,
                           frame->arguments != nullptr && frame->argumentSlots > 0
                               ? static_cast<uint32_t>(frame->argumentSlots)
                               : 0);
            WriteLocals(b, frame->locals, true);
            ++count;
        }
        count += WriteCallRecords(b, frame);
    }
    Debug_PatchCount(b, at, count);
}

void WriteFrame(IBuffer* b, DebugRequest& request)
{
    const int32_t flags = request.S32();
    U32(b, g_DebugLink.paused ? 1 : 0);
    // While the game runs the reply is short: no memory figures, frame, call stack, captured text
    // or error text.
    if (!g_DebugLink.paused) {
        WriteGlobals(b, (flags & FRAME_GLOBALS) != 0);
        WriteDsCounts(b);
        WriteRoomInstances(b, (flags & FRAME_ROOM_INSTANCES) != 0);
        return;
    }
    MemoryFigures(b);
    if (VMExec* frame = g_pCurrentExec; frame != nullptr) {
        b->WriteU64(reinterpret_cast<uint64_t>(VM_FrameWords(frame)));
        U32(b, static_cast<uint32_t>(frame->pc));
        Debug_WriteInstanceRef(b, frame->self);
        Debug_WriteInstanceRef(b, frame->other);
        WriteLocals(b, frame->locals, (flags & FRAME_LOCALS) != 0);
        // WriteInstance hands self to getters as a CInstance, so a struct or any other kind of
        // self must not get there; it is reported as 0.
        if ((flags & FRAME_SELF) != 0 && frame->self != nullptr && frame->self->m_objectKind == OBJECT_KIND_INSTANCE) {
            U32(b, 1);
            WriteInstance(b, frame->self);
        } else {
            U32(b, 0);
        }
        WriteCallStack(b, (flags & FRAME_CALL_STACK) != 0);
    } else {
        // With no code running, an address of all ones takes the place of the whole frame part,
        // and the reader goes straight on to the globals.
        b->WriteU64(~uint64_t{0});
    }
    WriteGlobals(b, (flags & FRAME_GLOBALS) != 0);
    WriteCapture(b);
    WriteDsCounts(b);
    WriteRoomInstances(b, (flags & FRAME_ROOM_INSTANCES) != 0);
    // Render state and textures: no graphics device reports here, so both are sent switched off.
    U32(b, 0);
    U32(b, 0);
    U32(b, 0);
    Debug_WriteString(b, g_DebugLink.pendingErrorText != nullptr ? g_DebugLink.pendingErrorText : "");
    // The pending error is sent with one paused frame and then dropped; later frames carry an
    // empty text.
    MemoryManager::Free(g_DebugLink.pendingErrorText);
    g_DebugLink.pendingErrorText = nullptr;
}

void WriteInstances(IBuffer* b, DebugRequest& request)
{
    const uint32_t n = request.U32();
    // The count comes from the request, so Holds is asked before each item; a count larger than
    // the data ends the loop early.
    for (uint32_t i = 0; i < n && request.Holds(1, 4); ++i) {
        const auto id = static_cast<int32_t>(request.U32());
        U32(b, static_cast<uint32_t>(id));
        KKObjectBase* instance = id >= 0 ? Instance_FindByID(id) : nullptr;
        if (instance != nullptr) {
            U32(b, 1);
            WriteInstance(b, instance);
        } else {
            U32(b, 0);
        }
    }
}

void WriteStructs(IBuffer* b, DebugRequest& request)
{
    const uint32_t n = request.U32();
    for (uint32_t i = 0; i < n && request.Holds(1, 8); ++i) {
        const uint64_t address = request.U64();
        b->WriteU64(address);
        auto* object = reinterpret_cast<KKObjectBase*>(static_cast<uintptr_t>(address));
        // The address is just a number from the editor until Debug_IsLiveObject finds it, so that
        // call must stay ahead of the read of m_objectKind. Arrays are answered with 0 here
        // because WriteArrays handles them.
        if (address != 0 && Debug_IsLiveObject(address) && object->m_objectKind != OBJECT_KIND_ARRAY) {
            U32(b, 1);
            WriteStruct(b, object);
        } else {
            U32(b, 0);
        }
    }
}

void WriteArrays(IBuffer* b, DebugRequest& request)
{
    const uint32_t n = request.U32();
    for (uint32_t i = 0; i < n && request.Holds(1, 12); ++i) {
        const uint64_t address = request.U64();
        // Read and dropped: each item takes 12 bytes, and skipping these 4 would misplace the next
        // address.
        request.S32();
        b->WriteU64(address);
        auto* object = reinterpret_cast<KKObjectBase*>(static_cast<uintptr_t>(address));
        RefDynamicArrayOfRValue* array = nullptr;
        if (address != 0 && Debug_IsLiveObject(address) && object->m_objectKind == OBJECT_KIND_ARRAY)
            array = static_cast<RefDynamicArrayOfRValue*>(object);
        // An unknown address, an object that is no array and an array without items all give
        // length 0, so the reply has the same shape in each case.
        const int32_t length = array != nullptr && array->m_pItems != nullptr ? array->GetLength() : 0;
        U32(b, static_cast<uint32_t>(length));
        U32(b, 0);
        U32(b, static_cast<uint32_t>(length));
        for (int32_t item = 0; item < length; ++item)
            Debug_WriteValue(array->GetItem(item), b);
    }
}

CDS_Grid* FindGrid(uint32_t id)
{
    int32_t count = 0;
    CDS_Grid** grids = GetDsGridArray(&count);
    // The id is unsigned, so a negative one from the editor becomes a large number and fails this
    // check. A slot within range may still hold null.
    if (grids == nullptr || id >= static_cast<uint32_t>(count))
        return nullptr;
    return grids[id];
}

void WriteDsPages(IBuffer* b, DebugRequest& request)
{
    const uint32_t n = request.U32();
    for (uint32_t i = 0; i < n && request.Holds(1, 12); ++i) {
        const uint32_t kind = request.U32();
        const uint32_t id = request.U32();
        const int32_t first = request.S32();
        U32(b, kind);
        U32(b, id);
        U32(b, first < 0 ? 0 : static_cast<uint32_t>(first));
        // An unknown kind gets just the three words above. Kinds 0 to 4 and a missing grid get the
        // 0xFFFFFFFF mark as well.
        if (kind > 5)
            continue;
        CDS_Grid* grid = kind == 5 ? FindGrid(id) : nullptr;
        if (grid == nullptr) {
            U32(b, 0xFFFFFFFFu);
            continue;
        }
        const int32_t width = grid->width > 0 ? grid->width : 0;
        const int32_t height = grid->height > 0 ? grid->height : 0;
        int32_t start = 0;
        int32_t columns = 0;
        // A negative first asks for the whole grid, which is sent up to 400 cells: 20 by 20 fits,
        // while 21 by 20 is 420 cells and gets 0 columns. The sizes still go out, so single
        // columns can then be asked for by number.
        if (first < 0) {
            columns = int64_t{width} * height <= GRID_ALL_CELLS ? width : 0;
        } else if (first < width) {
            start = first;
            columns = 1;
        }
        // The sizes may be set while no cells exist; no column is sent then.
        if (grid->cells == nullptr)
            columns = 0;
        U32(b, static_cast<uint32_t>(width));
        U32(b, static_cast<uint32_t>(height));
        U32(b, static_cast<uint32_t>(columns));
        // Cells are stored row by row but sent column by column. In a grid of width 5, column 2 of
        // row 1 is read from index 1 * 5 + 2 = 7.
        for (int32_t x = start; x < start + columns; ++x) {
            for (int32_t y = 0; y < height; ++y)
                Debug_WriteValue(&grid->cells[int64_t{y} * width + x], b);
        }
    }
}

void WriteBufferPages(IBuffer* b, DebugRequest& request)
{
    const auto n = static_cast<int32_t>(request.U32());
    for (int32_t i = 0; i < n && request.Holds(1, 8); ++i) {
        const int32_t id = request.S32();
        const uint32_t page = request.U32();
        U32(b, static_cast<uint32_t>(id));
        IBuffer* buffer = GetIBuffer(id);
        // The request and reply buffers themselves are refused: copying from the reply while
        // writing to it would read from memory that the write may move.
        if (buffer == nullptr || buffer == request.Buffer() || buffer == b) {
            U32(b, 0xFFFFFFFFu);
            continue;
        }
        const int64_t size = buffer->m_Size;
        int64_t offset = int64_t{page} * BUFFER_PAGE;
        // A page past the end gives the last page instead. For a buffer of 2500 bytes, page 9
        // becomes offset 2499 / 1024 * 1024 = 2048, and 452 bytes follow. The offset is sent, so
        // the editor can see which page it got.
        if (offset >= size)
            offset = size > 0 ? ((size - 1) / BUFFER_PAGE) * BUFFER_PAGE : 0;
        const int64_t count = size - offset < BUFFER_PAGE ? size - offset : BUFFER_PAGE;
        U32(b, static_cast<uint32_t>(size));
        U32(b, static_cast<uint32_t>(buffer->m_Kind));
        U32(b, static_cast<uint32_t>(buffer->m_Alignment));
        U32(b, static_cast<uint32_t>(buffer->m_Position));
        U32(b, static_cast<uint32_t>(offset));
        U32(b, static_cast<uint32_t>(count));
        if (count > 0)
            b->WriteBlock(buffer->m_pData + offset, 1, static_cast<int32_t>(count));
    }
}

void StoreDsValue(IBuffer* b, DebugRequest& request)
{
    const uint32_t kind = request.U32();
    const uint32_t id = request.U32();
    const auto index = static_cast<int32_t>(request.U32());
    const auto index2 = static_cast<int32_t>(request.U32());
    const uint32_t valueKind = request.U32();
    RValue value{};
    // The value is read in full before the target is looked up, so a refused store leaves the
    // request at the next command. Whatever is not a string travels as an f64.
    if (valueKind == KIND_STRING) {
        char* text = request.String();
        if (text != nullptr)
            KKSetString(&value, text);
        MemoryManager::Free(text);
    } else {
        value.val = request.F64();
        value.kind = KIND_NUMBER;
    }
    bool stored = false;
    CDS_Grid* grid = kind == 5 && !request.Failed() ? FindGrid(id) : nullptr;
    // Only kind 5 can be stored to, and an index outside the grid changes nothing. The reply is 1
    // when the cell was set and 0 otherwise.
    if (grid != nullptr && grid->Contains(index, index2)) {
        grid->SetCell(index, index2, value);
        stored = true;
    }
    RValue_Free(&value);
    U32(b, stored ? 1 : 0);
}

void WritePixels(IBuffer* b, DebugRequest& request)
{
    const auto n = static_cast<int32_t>(request.U32());
    for (int32_t i = 0; i < n && request.Holds(1, 8); ++i) {
        // Both words are taken although nothing uses them, to keep a bundled request in step.
        request.U32();
        request.U32();
        // No graphics device answers texture reads here.
        S32(b, -1);
    }
}
} // namespace

int32_t Debug_InstanceId(KKObjectBase* instance)
{
    // Goes through the id getter and gives 0 when that yields no number.
    return static_cast<int32_t>(static_cast<int64_t>(Builtin(instance, "id", 0)));
}

bool Debug_IsLiveObject(uint64_t address)
{
    // Empty slots hold null, so address 0 would match one of them and IsLive would be called
    // through a null pointer.
    if (address == 0 || g_ObjectSlots.entries == nullptr)
        return false;
    for (int32_t i = 0; i < g_ObjectSlots.capacity; ++i) {
        KKObjectBase* object = g_ObjectSlots.entries[i];
        // The address is only compared, and the object is touched after a match, so any number may
        // be passed in. The cost is a walk over the whole table for each call.
        if (reinterpret_cast<uint64_t>(object) == address)
            return object->IsLive();
    }
    return false;
}

void Debug_ReadCommand(uint32_t subCommand, IBuffer* b, DebugRequest& request)
{
    switch (subCommand) {
    case 1:
        WriteStatus(b, request);
        break;
    case 7:
        WriteInstances(b, request);
        break;
    case 8:
        WriteStructs(b, request);
        break;
    case 10:
        Debug_EvaluateWatches(request, b);
        break;
    case 11:
        WriteFrame(b, request);
        break;
    case 12:
        WriteArrays(b, request);
        break;
    case 13:
        WriteDsPages(b, request);
        break;
    case 15:
        S32(b, g_DebugLink.pickedInstance);
        break;
    case 16:
        WriteBufferPages(b, request);
        break;
    case 17:
        StoreDsValue(b, request);
        break;
    case 18:
        WritePixels(b, request);
        break;
    // Nothing is read or written for an unknown command, as the length of its arguments is not
    // known.
    default:
        DebugConsole.Output("Debug_ReadCommand: unknown command %d\n", static_cast<int32_t>(subCommand));
        break;
    }
}

void Debug_Reply(kkSocket* connection, IBuffer* b, uint32_t command, DebugRequest& request)
{
    Debug_BeginPacket(b, command);
    // Command 19 bundles several commands into one packet, each answer led by its own number.
    // Debug_ReadCommand has no case for 19, so a bundle inside a bundle counts as unknown.
    if (command == 19) {
        const int32_t n = request.S32();
        const int32_t count = n < 0 ? 0 : n;
        const int32_t countAt = Debug_BeginCount(b);
        int32_t written = 0;
        for (int32_t i = 0; i < count && request.Holds(1, 4); ++i) {
            const int32_t sub = request.S32();
            U32(b, static_cast<uint32_t>(sub));
            Debug_ReadCommand(static_cast<uint32_t>(sub), b, request);
            ++written;
        }
        // The number of answers written, which is below n when the request ends early; a negative
        // n gives an empty bundle.
        Debug_PatchCount(b, countAt, static_cast<uint32_t>(written));
    } else {
        Debug_ReadCommand(command, b, request);
    }
    Debug_EndPacket(connection, b);
}
