/*
 * Turns the local devices into a compact bit record and turns each player's record back into a
 * struct of named values. The definition list drives both directions: its order and bit widths are
 * the record's layout, so records can only be read with the definitions they were packed with.
 * Definitions come first, then RollbackInput_AllocateBuffers, which sizes the buffers from them.
 * For each frame, RollbackInput_GatherLocal packs the local record, the session fills the
 * new-frame buffer, RollbackInput_Distribute splits it per player, and
 * RollbackInput_GetInputStruct decodes it. All state is file-wide, so there is one input setup at
 * a time.
 */
#include "multiplayer/Rollback_Input.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/Code_SlotNames.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/VM_Routines.h"
#include "Files/Base/Console.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/IO/Gamepad_Class.h"
#include "Files/IO/IO_Input.h"
#include "Files/IO/IO_Keyboard.h"
#include "Files/IO/IO_XInput.h"

#include <algorithm>
#include <set>

namespace {
// The order is the bit layout: packing and decoding both walk this list from the front, so
// changing it while records are in use shifts every later field.
std::vector<InputDefinition> s_definitions;
// Keyed by player id. Mocks are read straight from the devices in a sync test and take no space in
// the record.
std::map<int32_t, std::vector<InputDefinition>> s_mocks;
// Bytes in one player's record, the sum of the bit widths rounded up.
int32_t s_inputSize = 0;
// The player count last given to RollbackInput_AllocateBuffers; it bounds player ids and the split
// loop.
int32_t s_bufferPlayers = 0;
// s_local holds one record. The two frame buffers hold one record per player back to back, so
// player i starts at byte i * s_inputSize.
std::vector<uint8_t> s_local, s_newFrame, s_lastFrame;
// One record per player for the current frame and the one before; comparing the two gives the
// pressed and released values.
std::vector<std::vector<uint8_t>> s_current, s_previous;

// Counts the bits needed to hold the value: 250 gives 8, 500 gives 9, 16000 gives 14, and 0 gives
// 0.
int32_t BitsFor(uint32_t value)
{
    int32_t bits = 0;
    while (value) {
        bits++;
        value >>= 1;
    }
    return bits;
}

// Triggers are stored as 0 to 250, axes as 0 to 500. These limits must match the scale factors in
// LiveValue and RollbackInput_GetInputStruct.
const int32_t TRIGGER_BITS = BitsFor(250);
const int32_t AXIS_BITS = BitsFor(500);
const int32_t WINDOW_BITS = BitsFor(16000);

bool IsTrigger(uint32_t code)
{
    return code == 32775 || code == 32776;
}
bool IsAxis(uint32_t code)
{
    return code >= 32785 && code <= 32788;
}
// The gap at 32775 and 32776 belongs to IsTrigger, whose codes take a wider field.
bool IsPadButton(uint32_t code)
{
    return (code >= 32769 && code <= 32774) || (code >= 32777 && code <= 32784);
}
bool IsMouseButton(uint32_t code)
{
    return code >= 1 && code <= 5;
}

// Only pad 0 is used. The result is null when no pad is counted, so callers must test it.
CGamepad* Pad()
{
    Gamepad_Start();
    return g_GamepadCount > 0 ? Gamepad_Get(0) : nullptr;
}

void RoomMouse(int32_t* x, int32_t* y)
{
    GR_Window_ToRoomCoords(Input_GetMouseX(0), Input_GetMouseY(0), x, y);
}

// Reads one device value as the unsigned number that goes into the record. The result has to fit
// the width RollbackInput_GetBitWidth gives for the same code, because PutBits drops higher bits.
uint32_t LiveValue(uint32_t code)
{
    CGamepad* pad = Pad();
    // Tested before the keyboard fallback, so codes 1 to 5 mean mouse buttons and not keys.
    if (IsMouseButton(code))
        return IO_Button_Down(static_cast<int32_t>(code), 0) ? 1 : 0;
    if (IsPadButton(code))
        return pad && pad->ButtonDown(Gamepad_MapButton(0, static_cast<int32_t>(code))) ? 1 : 0;
    // A trigger at 0.5 is stored as 125 and decoded as 125 / 250 = 0.5; the cast drops the
    // fraction, so steps are 1/250.
    if (IsTrigger(code))
        return pad ? static_cast<uint32_t>(pad->ButtonValue(Gamepad_MapButton(0, static_cast<int32_t>(code))) * 250.0f)
                   : 0;
    // Moves -1..1 to 0..500: -1 becomes 0, 0 becomes 250 and 1 becomes 500. Decoding reverses it,
    // as in 2 * (250 / 500) - 1 = 0.
    if (IsAxis(code))
        return pad ? static_cast<uint32_t>((pad->AxisValue(Gamepad_MapAxis(0, static_cast<int32_t>(code))) + 1.0f) *
                                           500.0f * 0.5f)
                   : 0;
    int32_t x = 0, y = 0;
    switch (code) {
    // Room coordinates can be negative, so they keep all 32 bits, and the decoder casts back to
    // signed.
    case 40960:
        GR_Window_ToRoomCoords(Input_GetMouseX(0), 0, &x, &y);
        return static_cast<uint32_t>(x);
    case 40961:
        GR_Window_ToRoomCoords(0, Input_GetMouseY(0), &x, &y);
        return static_cast<uint32_t>(y);
    case 40962:
        return static_cast<uint32_t>(Input_GetMouseX(0));
    case 40963:
        return static_cast<uint32_t>(Input_GetMouseY(0));
    case 40964:
        return IO_Wheel_Up(0) ? 1 : 0;
    case 40965:
        return IO_Wheel_Down(0) ? 1 : 0;
    default:
        // A code above 255 that matched nothing earlier reads as 0 but still takes its one bit.
        return code <= 255 && IO_Key_Down(static_cast<int32_t>(code)) ? 1 : 0;
    }
}

// Writes the value's highest bit first while filling each byte from its lowest bit. The value 125
// in 8 bits at position 0 is 01111101 and gives the byte 0xBE. It only sets bits, so the record
// must be zeroed beforehand, and it does not check the record's size, so the caller must.
void PutBits(std::vector<uint8_t>& record, int32_t* position, int32_t width, uint32_t value)
{
    for (int32_t i = width - 1; i >= 0; i--, ++*position)
        if ((value >> i) & 1u)
            record[static_cast<size_t>(*position / 8)] |= static_cast<uint8_t>(1 << (*position % 8));
}

// Mirror of PutBits. Bits past the end of the record read as 0 and the position still advances, so
// a short record gives zeros.
uint32_t GetBits(const std::vector<uint8_t>& record, int32_t* position, int32_t width)
{
    uint32_t value = 0;
    for (int32_t i = 0; i < width; i++, ++*position) {
        size_t byte = static_cast<size_t>(*position / 8);
        bool bit = byte < record.size() && (record[byte] & (1 << (*position % 8))) != 0;
        value = (value << 1) | (bit ? 1u : 0u);
    }
    return value;
}

// Several codes may share a label, and the first non-zero number wins. If one key of a label is
// down and a later one is up, the label stays 1; if the first is up, the later value is written.
void AddValue(KKObjectBase* object, const std::string& name, double value)
{
    RValue* existing = object->FindSlot(Object_SlotIdForName(name.c_str(), true));
    if (existing != nullptr && RValue_Kind(*existing) == KIND_NUMBER && existing->val != 0.0)
        return;
    object->AddReal(name.c_str(), value, 0);
}

void AddBool(KKObjectBase* object, const std::string& name, bool value)
{
    object->AddBool(name.c_str(), value, 0);
}

// Visits the set members in the order of the map's elements. For RollbackInput_Define that order
// becomes the bit layout. The object must have a property map, which both callers check first.
template <typename Visit> void VisitMembers(KKObjectBase* object, Visit visit)
{
    PropertyMap* map = object->m_pProperties;
    for (int32_t i = 0; i < map->Capacity(); i++) {
        const auto& element = map->Elements()[i];
        // Skips empty elements and members without a value, so they take no bits.
        if (element.hash == 0 || element.value == nullptr || RValue_Kind(*element.value) == KIND_UNSET)
            continue;
        const char* name = Variable_GetName(0, element.key);
        visit(std::string(name ? name : ""), *element.value);
    }
}
} // namespace

// Anything that is not a trigger, axis or mouse coordinate is a single bit.
// RollbackInput_GetInputStruct relies on this: a width above 1 marks a value without pressed and
// released forms.
int32_t RollbackInput_GetBitWidth(uint32_t code)
{
    if (IsTrigger(code))
        return TRIGGER_BITS;
    if (IsAxis(code))
        return AXIS_BITS;
    if (code == 40960 || code == 40961)
        return 32;
    if (code == 40962 || code == 40963)
        return WINDOW_BITS;
    return 1;
}

// Replaces the earlier definitions and recomputes the record size. An object without properties is
// reported and leaves the old definitions in place.
void RollbackInput_Define(KKObjectBase* definition)
{
    if (definition->m_pProperties == nullptr) {
        KKError("Empty input definition");
        return;
    }
    s_definitions.clear();
    std::set<uint32_t> seen;
    int32_t bits = 0;
    // A code may be used once in the whole definition, also across labels, while one label may own
    // several codes through an array.
    auto add = [&](const std::string& label, uint32_t code) {
        if (seen.count(code))
            KKError("Input definition contains constant %d twice which is not allowed", static_cast<int>(code));
        seen.insert(code);
        bits += RollbackInput_GetBitWidth(code);
        DebugConsole.Output("Pushing '%s' with keycode '%d' to input definition, size %d bits.\n", label.c_str(),
                            static_cast<int>(code), bits);
        s_definitions.push_back({label, code});
    };
    VisitMembers(definition, [&](const std::string& label, const RValue& value) {
        uint32_t kind = RValue_Kind(value);
        // A single code may be any of three numeric kinds, but array items must be KIND_NUMBER.
        if (kind == KIND_NUMBER || kind == KIND_INT32 || kind == KIND_INT64) {
            add(label, static_cast<uint32_t>(kind == KIND_NUMBER  ? static_cast<int64_t>(value.val)
                                             : kind == KIND_INT32 ? value.v32
                                                                  : value.v64));
        } else if (kind == KIND_ARRAY && value.pArray != nullptr) {
            for (int32_t i = 0; i < value.pArray->GetLength(); i++) {
                const RValue& item = *value.pArray->GetItem(i);
                if (RValue_Kind(item) != KIND_NUMBER) {
                    KKError("Input definition with label %s is not a real value or array of reals", label.c_str());
                    // A bad item is left out; the remaining items of the array are still added.
                    continue;
                }
                add(label, static_cast<uint32_t>(static_cast<int64_t>(item.val)));
            }
        } else {
            KKError("Input definition with label %s is not a real value or array of reals", label.c_str());
        }
    });
    // Rounds up to whole bytes: two keys and one axis are 1 + 1 + 9 = 11 bits, and (11 + 7) / 8 =
    // 2.
    s_inputSize = (bits + 7) / 8;
}

// Replaces this player's mock list. Unlike the real definition it takes no arrays and leaves
// s_inputSize alone, since mock values are not packed.
void RollbackInput_DefineMock(int32_t playerId, KKObjectBase* definition)
{
    if (definition->m_pProperties == nullptr) {
        KKError("Empty mock input definition for player_id %d", playerId);
        return;
    }
    std::vector<InputDefinition> list;
    VisitMembers(definition, [&](const std::string& label, const RValue& value) {
        if (RValue_Kind(value) != KIND_NUMBER)
            KKError("Mock definition contains non-real value");
        uint32_t code = RValue_Kind(value) == KIND_NUMBER ? static_cast<uint32_t>(static_cast<int64_t>(value.val)) : 0;
        DebugConsole.Output("Pushing '%s' with keycode '%d' to mock input definition for player_id %d.\n",
                            label.c_str(), static_cast<int>(code), playerId);
        list.push_back({label, code});
    });
    s_mocks[playerId] = list;
}

void RollbackInput_SetDefaultDefinitions()
{
    // Definitions already made take precedence over the defaults.
    if (!s_definitions.empty())
        return;
    s_definitions = {{"w", 87}, {"a", 65},     {"s", 83},  {"d", 68},    {"z", 90},    {"x", 88},
                     {"c", 67}, {"space", 32}, {"up", 38}, {"left", 37}, {"down", 40}, {"right", 39}};
    // Twelve keys of one bit each are 12 bits, which round up to 2 bytes. This is written by hand,
    // so it must change with the list.
    s_inputSize = 2;
}

int32_t RollbackInput_InputSize()
{
    return s_inputSize;
}

// Call it after the definitions are set, because the buffer sizes come from s_inputSize.
void RollbackInput_AllocateBuffers(int32_t numPlayers)
{
    s_bufferPlayers = numPlayers;
    size_t size = static_cast<size_t>(s_inputSize);
    size_t all = size * static_cast<size_t>(numPlayers);
    // A buffer that already has the wanted size keeps its contents; only a size change zeroes it.
    auto fit = [](std::vector<uint8_t>& buffer, size_t wanted) {
        if (buffer.size() != wanted)
            buffer.assign(wanted, 0);
    };
    fit(s_local, size);
    fit(s_newFrame, all);
    fit(s_lastFrame, all);
    s_current.resize(static_cast<size_t>(numPlayers));
    s_previous.resize(static_cast<size_t>(numPlayers));
    for (int32_t i = 0; i < numPlayers; i++) {
        fit(s_current[static_cast<size_t>(i)], size);
        fit(s_previous[static_cast<size_t>(i)], size);
    }
}

// Returns a reference to the shared local record, which the next call overwrites.
const std::vector<uint8_t>& RollbackInput_GatherLocal()
{
    // PutBits only sets bits, so without this a released key would stay down.
    std::fill(s_local.begin(), s_local.end(), 0);
    int32_t position = 0;
    for (const InputDefinition& definition : s_definitions) {
        int32_t width = RollbackInput_GetBitWidth(definition.keyCode);
        // Stops when the definitions no longer fit the allocated record, since PutBits would write
        // past its end.
        if (position + width > static_cast<int32_t>(s_local.size()) * 8)
            break;
        PutBits(s_local, &position, width, LiveValue(definition.keyCode));
    }
    return s_local;
}

std::vector<uint8_t>& RollbackInput_NewFrame()
{
    return s_newFrame;
}

// Writable because LoadGameState puts the saved inputs back here. The next
// RollbackInput_Distribute then compares against the inputs that belong to the restored frame.
std::vector<uint8_t>& RollbackInput_LastFrame()
{
    return s_lastFrame;
}

// Meant to run once for each simulated frame: a second run with the same new frame would make
// previous equal to current and lose the pressed and released edges.
void RollbackInput_Distribute()
{
    size_t size = static_cast<size_t>(s_inputSize);
    for (int32_t i = 0; i < s_bufferPlayers; i++) {
        size_t at = static_cast<size_t>(i) * size;
        if (at + size > s_newFrame.size() || at + size > s_lastFrame.size())
            break;
        // Taken from s_lastFrame and not from s_current, which a state load does not restore.
        std::copy_n(s_lastFrame.begin() + static_cast<std::ptrdiff_t>(at), size,
                    s_previous[static_cast<size_t>(i)].begin());
        std::copy_n(s_newFrame.begin() + static_cast<std::ptrdiff_t>(at), size,
                    s_current[static_cast<size_t>(i)].begin());
    }
    // Must follow the loop, which still needs the old contents. From here on this frame's inputs
    // are what SaveGameState stores.
    s_lastFrame = s_newFrame;
}

// Decodes the player's record in definition order. An id out of range is reported and gets the
// struct without members.
KKObjectBase* RollbackInput_GetInputStruct(int32_t playerId, bool syncTest)
{
    RValue made{};
    KKCreateStruct(&made);
    KKObjectBase* result = made.pObj;
    if (playerId < 0 || playerId >= s_bufferPlayers) {
        KKError("Input player_id %d is out of range.", playerId);
        return result;
    }
    const std::vector<uint8_t>& current = s_current[static_cast<size_t>(playerId)];
    const std::vector<uint8_t>& previous = s_previous[static_cast<size_t>(playerId)];
    int32_t position = 0;
    for (const InputDefinition& definition : s_definitions) {
        uint32_t code = definition.keyCode;
        int32_t width = RollbackInput_GetBitWidth(code);
        if (width > 1) {
            uint32_t value = GetBits(current, &position, width);
            float real = 0.0f;
            if (IsTrigger(code))
                real = static_cast<float>(value) / 250.0f;
            else if (IsAxis(code))
                real = 2.0f * (static_cast<float>(value) / 500.0f) - 1.0f;
            else if (code == 40960 || code == 40961)
                real = static_cast<float>(static_cast<int32_t>(value));
            else
                real = static_cast<float>(value);
            AddValue(result, definition.label, real);
            continue;
        }
        // The first GetBits moves position on, so the offset is kept to read the same bit of the
        // previous record.
        int32_t at = position;
        bool cur = GetBits(current, &position, 1) != 0;
        bool prev = GetBits(previous, &at, 1) != 0;
        AddValue(result, definition.label, cur ? 1.0 : 0.0);
        // Up then down gives pressed 1, down then up gives released 1, and no change gives 0 for
        // both.
        AddValue(result, definition.label + "_pressed", cur && !prev ? 1.0 : 0.0);
        AddValue(result, definition.label + "_released", prev && !cur ? 1.0 : 0.0);
    }
    auto mock = s_mocks.find(playerId);
    // In a sync test the mock entries are read from the live devices and added after the decoded
    // ones.
    if (syncTest && mock != s_mocks.end()) {
        CGamepad* pad = Pad();
        for (const InputDefinition& definition : mock->second) {
            uint32_t code = definition.keyCode;
            const std::string& label = definition.label;
            int32_t x = 0, y = 0;
            if (code == 40960 || code == 40961) {
                RoomMouse(&x, &y);
                result->AddInt(label.c_str(), code == 40960 ? x : y, 0);
            } else if (code == 40962 || code == 40963) {
                result->AddInt(label.c_str(), code == 40962 ? Input_GetMouseX(0) : Input_GetMouseY(0), 0);
            } else if (IsTrigger(code) || IsAxis(code) || IsPadButton(code)) {
                // Without a pad the entry is skipped, so the label keeps whatever the decoded
                // record gave it.
                if (!pad)
                    continue;
                if (IsTrigger(code))
                    result->AddReal(label.c_str(), pad->ButtonValue(Gamepad_MapButton(0, static_cast<int32_t>(code))),
                                    0);
                else if (IsAxis(code))
                    result->AddReal(label.c_str(), pad->AxisValue(Gamepad_MapAxis(0, static_cast<int32_t>(code))), 0);
                else {
                    int32_t button = Gamepad_MapButton(0, static_cast<int32_t>(code));
                    AddBool(result, label, pad->ButtonDown(button));
                    AddBool(result, label + "_pressed", pad->ButtonPressed(button));
                    AddBool(result, label + "_released", pad->ButtonReleased(button));
                }
            } else if (IsMouseButton(code)) {
                int32_t button = static_cast<int32_t>(code);
                AddBool(result, label, IO_Button_Down(button, 0) != 0);
                AddBool(result, label + "_pressed", IO_Button_Pressed(button, 0) != 0);
                AddBool(result, label + "_released", IO_Button_Released(button, 0) != 0);
            } else {
                int32_t key = static_cast<int32_t>(code);
                AddBool(result, label, IO_Key_Down(key));
                AddBool(result, label + "_pressed", IO_Key_Pressed(key));
                AddBool(result, label + "_released", IO_Key_Released(key));
            }
        }
    }
    return result;
}

// Afterwards the record size is 0 and each player id is out of range until definitions and buffers
// are set up again.
void RollbackInput_Clear()
{
    s_definitions.clear();
    s_mocks.clear();
    s_current.clear();
    s_previous.clear();
    s_inputSize = 0;
    s_bufferPlayers = 0;
}
