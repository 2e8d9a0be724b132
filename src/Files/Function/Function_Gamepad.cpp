/*
 * Script calls about game controllers arrive here and become reads or changes of CGamepad objects.
 * A call that names a pad resolves argument 0 through PadArgument, and a null answer leads to a
 * neutral result or a fixed text instead of an error. Button and axis numbers go through the pad's
 * mapping before the read, while hats are read by the number the script gave. The hardware mapping
 * calls work on a shared linked list and name no pad. InitGamepadFunctions registers each name
 * with its body wrapped in StartingPads, so the pads are started before the body looks at them.
 */
#include "Files/Function/Function_Gamepad.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/IO/Gamepad_Class.h"
#include "Files/IO/Gamepad_Mapping.h"
#include "Files/IO/IO_XInput.h"

#include <string>

namespace {
using Builtin = void (*)(RValue*, CInstance*, CInstance*, int32_t, RValue*);

// The pad of argument 0, null when the call has no argument or the index is outside the table.
CGamepad* PadArgument(int32_t argc, RValue* args, int32_t needed, int32_t* index = nullptr)
{
    // The count is tested before args[0] is read, so a short call never touches a missing slot.
    // Callers pass the number of arguments they go on to read themselves, which means a non-null
    // pad also proves that those arguments exist.
    if (argc < needed)
        return nullptr;
    const int32_t pad = KKGetInt32(args, 0);
    // The index is handed back even when no pad answers to it, but not when the call was too
    // short. Callers therefore start their variable at 0.
    if (index != nullptr)
        *index = pad;
    return Gamepad_Get(pad);
}

void SetBool(RValue* result, bool value)
{
    // A bool keeps its truth as the double 1.0 or 0.0 and differs from a number in its kind, so
    // the kind is written last, over the one the number store leaves.
    RValue_SetNumber(result, value ? 1.0 : 0.0);
    result->kind = KIND_BOOL;
}

void F_IsSupported(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, XInput_IsAvailable() ? 1.0 : 0.0);
}

void F_DeviceCount(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    // Counts on the StartingPads wrapper having run Gamepad_Start before this read.
    RValue_SetNumber(result, g_GamepadCount);
}

void F_IsConnected(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const CGamepad* pad = PadArgument(argc, args, 1);
    // An index without a pad gives the same 0 as a pad that is not connected, so a script can
    // probe indices freely.
    RValue_SetNumber(result, pad != nullptr && pad->IsConnected() ? 1.0 : 0.0);
}

void F_GetDescription(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const CGamepad* pad = PadArgument(argc, args, 1);
    KKSetString(result, pad != nullptr ? pad->GetDescription() : "");
}

void F_GetThreshold(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const CGamepad* pad = PadArgument(argc, args, 1);
    RValue_SetNumber(result, pad != nullptr ? pad->m_buttonThreshold : 0.0);
}

void F_GetDeadZone(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const CGamepad* pad = PadArgument(argc, args, 1);
    RValue_SetNumber(result, pad != nullptr ? pad->m_axisDeadZone : 0.0);
}

// Stores argument 1 into the field when it lies in 0..1, else raises the error.
void SetUnitSetting(RValue* result, int32_t argc, RValue* args, float CGamepad::*field, const char* error)
{
    // The result is 0 whether or not the value is stored; it is set before the first return. The
    // member pointer lets the threshold and the dead zone share one range check.
    RValue_SetNumber(result, 0.0);
    CGamepad* pad = PadArgument(argc, args, 2);
    if (pad == nullptr)
        return;
    const float value = KKGetFloat(args, 1);
    // Both ends are accepted: 0 and 1 are stored, 1.01 raises the error. NaN fails both
    // comparisons and ends in the error too. A refused value leaves the field as it was.
    if (value >= 0.0f && value <= 1.0f)
        pad->*field = value;
    else
        KKError("%s", error);
}

void F_SetThreshold(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    SetUnitSetting(result, argc, args, &CGamepad::m_buttonThreshold, "Button threshold is outside the accepted range");
}

void F_SetDeadZone(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    SetUnitSetting(result, argc, args, &CGamepad::m_axisDeadZone, "Axis dead zone is outside the accepted range");
}

// The counting method is a template argument, so each instantiation is a plain function that fits
// Builtin and needs no lookup at run time.
template <int32_t (CGamepad::*count)() const>
void F_Count(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const CGamepad* pad = PadArgument(argc, args, 1);
    RValue_SetNumber(result, pad != nullptr ? (pad->*count)() : 0);
}

// (pad, which): the read of button, axis or hat `which` on the pad; 0 when there is no such pad.
template <typename Read> void PadValue(RValue* result, int32_t argc, RValue* args, Read read)
{
    RValue_SetNumber(result, 0.0);
    int32_t index = 0;
    const CGamepad* pad = PadArgument(argc, args, 2, &index);
    // Called before the null test, so it runs for a bad pad index or a short call as well.
    XInput_WarnMissing();
    // The index travels with the pad because Gamepad_MapButton and Gamepad_MapAxis take the index,
    // not the object. Argument 1 is converted only when a pad was found.
    if (pad != nullptr)
        RValue_SetNumber(result, read(*pad, index, KKGetInt32(args, 1)));
}

// (pad, button): the read of the mapped button; 0 out of range.
template <bool (CGamepad::*test)(int32_t) const>
void F_ButtonTest(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // The test is a template argument, so the lambda captures nothing and one body serves the
    // down, pressed and released checks.
    PadValue(result, argc, args, [](const CGamepad& pad, int32_t index, int32_t button) {
        return (pad.*test)(Gamepad_MapButton(index, button)) ? 1.0 : 0.0;
    });
}

void F_ButtonValue(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    PadValue(result, argc, args, [](const CGamepad& pad, int32_t index, int32_t button) {
        // Passes on the reading itself, where the button tests reduce theirs to 1 or 0.
        return pad.ButtonValue(Gamepad_MapButton(index, button));
    });
}

void F_AxisValue(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    PadValue(result, argc, args, [](const CGamepad& pad, int32_t index, int32_t axis) {
        return pad.AxisValue(Gamepad_MapAxis(index, axis));
    });
}

void F_HatValue(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // The index goes unused because hats have no mapping step.
    PadValue(result, argc, args, [](const CGamepad& pad, int32_t, int32_t hat) { return pad.GetHatValue(hat); });
}

void F_RemoveMapping(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (CGamepad* pad = PadArgument(argc, args, 1))
        pad->ClearMapping();
}

void F_TestMapping(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // The text goes to this one pad; the shared list behind the hardware mapping calls is not
    // touched here.
    if (CGamepad* pad = PadArgument(argc, args, 2))
        pad->SetMapping(KKGetString(args, 1));
}

void F_GetMapping(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const CGamepad* pad = PadArgument(argc, args, 1);
    // Three kinds of text can come back: the index message, "no mapping" for a pad with an empty
    // mapping string, or the mapping itself.
    if (pad == nullptr) {
        KKSetString(result, "device index out of range");
        return;
    }
    // Held in a local so that c_str() stays valid through the KKSetString call.
    const std::string mapping = pad->GetMappingString();
    KKSetString(result, mapping.empty() ? "no mapping" : mapping.c_str());
}

void F_GetGuid(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const CGamepad* pad = PadArgument(argc, args, 1);
    if (pad == nullptr)
        KKSetString(result, "device index out of range");
    else
        KKSetString(result, pad->GetGuid() != nullptr ? pad->GetGuid() : "none");
}

void F_SetVibration(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    RValue_SetNumber(result, 0.0);
    // All three arguments must be present; with only two the pad is null and no vibration is set.
    CGamepad* pad = PadArgument(argc, args, 3);
    XInput_WarnMissing();
    if (pad != nullptr)
        pad->SetVibration(KKGetFloat(args, 1), KKGetFloat(args, 2));
}

void F_AddMappingFromString(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (argc < 1)
        return;
    const char* text = KKGetString(args, 0);
    // A parsed mapping is handed over to the list, and nothing is freed here. A null means the
    // text did not parse, and since the text itself may be null it is replaced before it reaches
    // %s.
    if (GamepadMapping* mapping = GamepadMapping_Parse(text))
        GamepadMapping_AddListed(mapping);
    else
        OutputConsole.Output("Unable to parse mapping string - %s\n", text != nullptr ? text : "");
}

void F_AddMappingFromFile(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (argc >= 1)
        RValue_SetNumber(result, GamepadMapping_LoadFile(KKGetString(args, 0)));
}

void F_GetHardwareMappings(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    // Each mapping ends with a newline, the last one included, so two mappings give two complete
    // lines and an empty list gives an empty string.
    std::string all;
    for (const GamepadMapping* mapping = GamepadMapping_Listed(); mapping != nullptr; mapping = mapping->next)
        all += GamepadMapping_ToString(*mapping) + "\n";
    KKSetString(result, all.c_str());
}

// Pads here have no light to colour.
void F_SetColour(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    RValue_SetNumber(result, 0.0);
    XInput_WarnMissing();
    if (PadArgument(argc, args, 2) != nullptr)
        KKGetInt32(args, 1);
}

// The option's name, or null when argument 1 is not a string.
const char* OptionName(RValue* args)
{
    // Reads args[1] without a count check; both callers get here only after PadArgument has
    // confirmed at least two arguments.
    return RValue_Kind(args[1]) == KIND_STRING ? KKGetString(args, 1) : nullptr;
}

void F_SetOption(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // False is the answer until SetOption succeeds, which covers the early return and the failure
    // message alike.
    SetBool(result, false);
    int32_t index = 0;
    CGamepad* pad = PadArgument(argc, args, 3, &index);
    XInput_WarnMissing();
    if (pad == nullptr)
        return;
    const char* name = OptionName(args);
    if (pad->SetOption(name, &args[2]))
        SetBool(result, true);
    else
        OutputConsole.Output("Failed to set option '%s' for gamepad %d.\n", name != nullptr ? name : "", index);
}

void F_GetOption(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    int32_t index = 0;
    CGamepad* pad = PadArgument(argc, args, 2, &index);
    XInput_WarnMissing();
    // Nothing is written to the result here or when the option is not found, so the script gets
    // whatever the caller had put there.
    if (pad == nullptr)
        return;
    const char* name = OptionName(args);
    if (const GamepadOption* option = pad->FindOption(name))
        RValue_Copy(result, &option->value);
    else
        OutputConsole.Output("Could not get option '%s' for gamepad %d.\n", name != nullptr ? name : "", index);
}
// Every gamepad built-in starts the pads first (Gamepad_Start): their start waits for a game that
// reads them.
template <Builtin F> void StartingPads(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
{
    // Runs on every gamepad call, not just the first, so Gamepad_Start has to tolerate being
    // repeated.
    Gamepad_Start();
    F(result, self, other, argc, args);
}
} // namespace

// The last number is the argument count of the built-in. Keep it in step with the count that the
// body hands to PadArgument, or a call with the registered number of arguments would be treated as
// one without a pad.
void InitGamepadFunctions()
{
    Function_Add("gamepad_is_supported", StartingPads<F_IsSupported>, 0);
    Function_Add("gamepad_get_device_count", StartingPads<F_DeviceCount>, 0);
    Function_Add("gamepad_is_connected", StartingPads<F_IsConnected>, 1);
    Function_Add("gamepad_get_description", StartingPads<F_GetDescription>, 1);
    Function_Add("gamepad_get_button_threshold", StartingPads<F_GetThreshold>, 1);
    Function_Add("gamepad_set_button_threshold", StartingPads<F_SetThreshold>, 2);
    Function_Add("gamepad_get_axis_deadzone", StartingPads<F_GetDeadZone>, 1);
    Function_Add("gamepad_set_axis_deadzone", StartingPads<F_SetDeadZone>, 2);
    Function_Add("gamepad_button_count", StartingPads<F_Count<&CGamepad::GetButtonCount>>, 1);
    Function_Add("gamepad_button_check", StartingPads<F_ButtonTest<&CGamepad::ButtonDown>>, 2);
    Function_Add("gamepad_button_check_pressed", StartingPads<F_ButtonTest<&CGamepad::ButtonPressed>>, 2);
    Function_Add("gamepad_button_check_released", StartingPads<F_ButtonTest<&CGamepad::ButtonReleased>>, 2);
    Function_Add("gamepad_button_value", StartingPads<F_ButtonValue>, 2);
    Function_Add("gamepad_axis_count", StartingPads<F_Count<&CGamepad::GetAxisCount>>, 1);
    Function_Add("gamepad_axis_value", StartingPads<F_AxisValue>, 2);
    Function_Add("gamepad_hat_value", StartingPads<F_HatValue>, 2);
    Function_Add("gamepad_hat_count", StartingPads<F_Count<&CGamepad::GetHatCount>>, 1);
    Function_Add("gamepad_remove_mapping", StartingPads<F_RemoveMapping>, 1);
    Function_Add("gamepad_test_mapping", StartingPads<F_TestMapping>, 2);
    Function_Add("gamepad_get_mapping", StartingPads<F_GetMapping>, 1);
    Function_Add("gamepad_get_guid", StartingPads<F_GetGuid>, 1);
    Function_Add("gamepad_set_vibration", StartingPads<F_SetVibration>, 3);
    Function_Add("gamepad_add_hardware_mapping_from_string", StartingPads<F_AddMappingFromString>, 1);
    Function_Add("gamepad_add_hardware_mapping_from_file", StartingPads<F_AddMappingFromFile>, 1);
    Function_Add("gamepad_get_hardware_mappings", StartingPads<F_GetHardwareMappings>, 0);
    Function_Add("gamepad_set_color", StartingPads<F_SetColour>, 2);
    Function_Add("gamepad_set_colour", StartingPads<F_SetColour>, 2);
    Function_Add("gamepad_set_option", StartingPads<F_SetOption>, 3);
    Function_Add("gamepad_get_option", StartingPads<F_GetOption>, 2);
}
