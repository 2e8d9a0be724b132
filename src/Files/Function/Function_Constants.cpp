/*
 * Builds the tables that turn constant names into numbers and answers lookups by name. Small
 * builder functions here, and others declared in the families header, each return one family by
 * value; Function_ConstantFamilies gathers them once into a static vector. Function_ConstantValue
 * indexes that vector in a hash map on its first call and serves later calls from the map. The
 * map's keys point into the vector's strings, so the vector must stay unchanged once built. Where
 * the engine has its own enumerator for a number, the tables mostly use it, so the two cannot
 * drift apart.
 */
#include "Files/Function/Function_Constants.h"
#include "Files/Function/Function_Constants_Families.h"

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/VM_Access.h"
#include "Files/Graphics/Graphics_Text_Element.h"
#include "Files/Object/Object_Event.h"
#include "Files/Particle/Particle_Effects.h"
#include "Files/Particle/Particle_Type.h"
#include "Files/Support/Support_Data_Structures_Tables.h"

#include <unordered_map>

namespace {
// These names share no prefix, so the family carries a plain title instead.
ConstantFamily InstanceIds()
{
    return {"instance ids",
            "Special instances that code names in place of an instance id.",
            {{"self", VM_SCOPE_SELF},
             {"other", VM_SCOPE_OTHER},
             {"all", VM_SCOPE_ALL},
             {"noone", VM_SCOPE_NOONE},
             {"global", VM_SCOPE_GLOBAL}}};
}

// The virtual-key codes the keyboard functions and the key events use.
ConstantFamily Keys()
{
    // Two names may share a number, as vk_enter and vk_return do with 13; only the names have to
    // differ, because the lookup goes from name to value.
    ConstantFamily keys{
        "vk_",
        "Key codes for keyboard_check and the key events; letters and digits are their "
        "upper-case character codes (ord(\"A\")).",
        {{"vk_nokey", 0},        {"vk_anykey", 1},     {"vk_backspace", 8}, {"vk_tab", 9},        {"vk_enter", 13},
         {"vk_return", 13},      {"vk_shift", 16},     {"vk_control", 17},  {"vk_alt", 18},       {"vk_pause", 19},
         {"vk_escape", 27},      {"vk_space", 32},     {"vk_pageup", 33},   {"vk_pagedown", 34},  {"vk_end", 35},
         {"vk_home", 36},        {"vk_left", 37},      {"vk_up", 38},       {"vk_right", 39},     {"vk_down", 40},
         {"vk_printscreen", 44}, {"vk_insert", 45},    {"vk_delete", 46},   {"vk_multiply", 106}, {"vk_add", 107},
         {"vk_subtract", 109},   {"vk_decimal", 110},  {"vk_divide", 111},  {"vk_lshift", 160},   {"vk_rshift", 161},
         {"vk_lcontrol", 162},   {"vk_rcontrol", 163}, {"vk_lalt", 164},    {"vk_ralt", 165}}};
    // The names count from 1 but the codes from 0x70, hence i + 1 in the name only: i = 0 gives
    // vk_f1 = 112 and i = 11 gives vk_f12 = 123.
    for (int32_t i = 0; i < 12; ++i)
        keys.constants.push_back({"vk_f" + std::to_string(i + 1), 0x70 + i});
    // Here the names count from 0 as well: vk_numpad0 is 96 and vk_numpad9 is 105, ending just
    // below vk_multiply at 106.
    for (int32_t i = 0; i < 10; ++i)
        keys.constants.push_back({"vk_numpad" + std::to_string(i), 0x60 + i});
    return keys;
}

// These numbers are not the mouse event numbers in Events: mb_left is 1 while ev_left_button is 0,
// so the two sets cannot stand in for each other.
ConstantFamily MouseButtons()
{
    return {"mb_",
            "Mouse buttons for mouse_check_button and its pressed and released forms.",
            {{"mb_any", -1},
             {"mb_none", 0},
             {"mb_left", 1},
             {"mb_right", 2},
             {"mb_middle", 3},
             {"mb_side1", 4},
             {"mb_side2", 5}}};
}

// The hex digits read blue, green, red. c_orange, 0x40A0FF, is blue 0x40, green 0xA0 and red 0xFF;
// a value written in the web's red-first order would come out with red and blue swapped.
ConstantFamily Colours()
{
    return {"c_",
            "Colours, as make_colour_rgb gives them (blue in the high byte, red in the low).",
            {{"c_aqua", 0xFFFF00},   {"c_black", 0x000000},   {"c_blue", 0xFF0000},   {"c_dkgray", 0x404040},
             {"c_dkgrey", 0x404040}, {"c_fuchsia", 0xFF00FF}, {"c_gray", 0x808080},   {"c_grey", 0x808080},
             {"c_green", 0x008000},  {"c_lime", 0x00FF00},    {"c_ltgray", 0xC0C0C0}, {"c_ltgrey", 0xC0C0C0},
             {"c_maroon", 0x000080}, {"c_navy", 0x800000},    {"c_olive", 0x008080},  {"c_orange", 0x40A0FF},
             {"c_purple", 0x800080}, {"c_red", 0x0000FF},     {"c_silver", 0xC0C0C0}, {"c_teal", 0x808000},
             {"c_white", 0xFFFFFF},  {"c_yellow", 0x00FFFF}}};
}

ConstantFamily Alignments()
{
    constexpr int32_t kVertical = 8; // the vertical alignment's bits in a text element's alignment
    // A text element holds both alignments in one number, with the vertical bits from bit 8 up.
    // Shifting right by 8 gives the vertical part as a small number of its own: a bit at 0x100
    // would become 1. Left and top are both 0, the state with no alignment bits set.
    return {"fa_",
            "Text alignment for draw_set_halign (left, center, right) and draw_set_valign (top, middle, bottom).",
            {{"fa_left", 0},
             {"fa_center", TEXT_ALIGN_CENTRE},
             {"fa_right", TEXT_ALIGN_RIGHT},
             {"fa_top", 0},
             {"fa_middle", TEXT_ALIGN_MIDDLE >> kVertical},
             {"fa_bottom", TEXT_ALIGN_BOTTOM >> kVertical}}};
}

// Types and numbers sit in one family, and a number has meaning only beside its type. 0 is
// ev_step_normal, ev_draw_normal, ev_left_button and ev_outside; 58 is both
// ev_global_middle_release and ev_animation_update. A name can therefore not be found from a
// number alone.
ConstantFamily Events()
{
    ConstantFamily events{
        "ev_",
        "Event types and numbers, as event_type and event_number give them and event_perform takes them.",
        {{"ev_create", EVENT_CREATE},
         {"ev_destroy", EVENT_DESTROY},
         {"ev_alarm", EVENT_ALARM},
         {"ev_step", EVENT_STEP},
         {"ev_collision", EVENT_COLLISION},
         {"ev_keyboard", EVENT_KEYBOARD},
         {"ev_mouse", EVENT_MOUSE},
         {"ev_other", EVENT_OTHER},
         {"ev_draw", EVENT_DRAW},
         {"ev_keypress", EVENT_KEYPRESS},
         {"ev_keyrelease", EVENT_KEYRELEASE},
         {"ev_cleanup", EVENT_CLEANUP},
         {"ev_gesture", EVENT_GESTURE},
         {"ev_pre_create", EVENT_PRECREATE},
         // Step and draw numbers.
         {"ev_step_normal", 0},
         {"ev_step_begin", 1},
         {"ev_step_end", 2},
         {"ev_draw_normal", 0},
         {"ev_gui", 64},
         {"ev_draw_begin", 72},
         {"ev_draw_end", 73},
         {"ev_gui_begin", 74},
         {"ev_gui_end", 75},
         {"ev_draw_pre", 76},
         {"ev_draw_post", 77},
         // Mouse numbers.
         {"ev_left_button", 0},
         {"ev_right_button", 1},
         {"ev_middle_button", 2},
         {"ev_no_button", 3},
         {"ev_left_press", 4},
         {"ev_right_press", 5},
         {"ev_middle_press", 6},
         {"ev_left_release", 7},
         {"ev_right_release", 8},
         {"ev_middle_release", 9},
         {"ev_mouse_enter", 10},
         {"ev_mouse_leave", 11},
         {"ev_global_left_button", 50},
         {"ev_global_right_button", 51},
         {"ev_global_middle_button", 52},
         {"ev_global_left_press", 53},
         {"ev_global_right_press", 54},
         {"ev_global_middle_press", 55},
         {"ev_global_left_release", 56},
         {"ev_global_right_release", 57},
         {"ev_global_middle_release", 58},
         {"ev_mouse_wheel_up", 60},
         {"ev_mouse_wheel_down", 61},
         // Other numbers.
         {"ev_outside", 0},
         {"ev_boundary", 1},
         {"ev_game_start", 2},
         {"ev_game_end", 3},
         {"ev_room_start", 4},
         {"ev_room_end", 5},
         {"ev_no_more_lives", 6},
         {"ev_animation_end", 7},
         {"ev_end_of_path", 8},
         {"ev_no_more_health", 9},
         {"ev_close_button", 30},
         {"ev_animation_update", 58},
         {"ev_async_web_image_load", 60},
         {"ev_async_audio_load", 61},
         {"ev_async_web", 62},
         {"ev_async_dialog", 63},
         {"ev_async_web_iap", 66},
         {"ev_async_web_cloud", 67},
         {"ev_async_web_networking", 68},
         {"ev_async_web_steam", 69},
         {"ev_async_social", 70},
         {"ev_async_push_notification", 71},
         {"ev_async_save_load", 72},
         {"ev_async_audio_recording", 73},
         {"ev_async_audio_playback", 74},
         {"ev_async_system_event", 75}}};
    // The sixteen user events are consecutive, so ev_user0 is EVENT_OTHER_USER0 itself and
    // ev_user15 lies 15 above it.
    for (int32_t i = 0; i < 16; ++i)
        events.constants.push_back({"ev_user" + std::to_string(i), EVENT_OTHER_USER0 + i});
    // Eight views fill 40 to 47 for outside and 50 to 57 for boundary. A ninth would give
    // ev_boundary_view8 the number 58, which ev_animation_update already has among the other
    // events.
    for (int32_t i = 0; i < 8; ++i) {
        events.constants.push_back({"ev_outside_view" + std::to_string(i), 40 + i});
        events.constants.push_back({"ev_boundary_view" + std::to_string(i), 50 + i});
    }
    return events;
}

// ds_exists passes its kind argument straight on to DsExists, so these must be the engine's own
// DS_KIND numbers.
ConstantFamily DataStructureKinds()
{
    return {"ds_type_",
            "Data-structure kinds for ds_exists and the nested entries of lists and maps.",
            {{"ds_type_map", DS_KIND_MAP},
             {"ds_type_list", DS_KIND_LIST},
             {"ds_type_stack", DS_KIND_STACK},
             {"ds_type_queue", DS_KIND_QUEUE},
             {"ds_type_grid", DS_KIND_GRID},
             {"ds_type_priority", DS_KIND_PRIORITY}}};
}

// Three separate sets share the prefix: kinds, data types and seek bases. Which set a number
// belongs to depends on the argument it is passed as.
ConstantFamily Buffers()
{
    return {"buffer_",
            "Buffer kinds for buffer_create, data types for buffer_read and buffer_write, and the bases of "
            "buffer_seek.",
            {{"buffer_fixed", BUFFER_FIXED},   {"buffer_grow", BUFFER_GROW},       {"buffer_wrap", BUFFER_WRAP},
             {"buffer_fast", BUFFER_FAST},     {"buffer_vbuffer", BUFFER_VBUFFER}, {"buffer_u8", BUFFER_U8},
             {"buffer_s8", BUFFER_S8},         {"buffer_u16", BUFFER_U16},         {"buffer_s16", BUFFER_S16},
             {"buffer_u32", BUFFER_U32},       {"buffer_s32", BUFFER_S32},         {"buffer_f16", BUFFER_F16},
             {"buffer_f32", BUFFER_F32},       {"buffer_f64", BUFFER_F64},         {"buffer_bool", BUFFER_BOOL},
             {"buffer_string", BUFFER_STRING}, {"buffer_u64", BUFFER_U64},         {"buffer_text", BUFFER_TEXT},
             {"buffer_seek_start", 0},         {"buffer_seek_relative", 1},        {"buffer_seek_end", 2}}};
}

// Each model after none comes as a pair, with the clamped form one above the plain one: linear
// distance is 3 and its clamped form 4.
ConstantFamily AudioFalloff()
{
    return {"audio_falloff_",
            "Models of how positional sound fades with distance, for audio_falloff_set_model.",
            {{"audio_falloff_none", 0},
             {"audio_falloff_inverse_distance", 1},
             {"audio_falloff_inverse_distance_clamped", 2},
             {"audio_falloff_linear_distance", 3},
             {"audio_falloff_linear_distance_clamped", 4},
             {"audio_falloff_exponent_distance", 5},
             {"audio_falloff_exponent_distance_clamped", 6}}};
}

ConstantFamily ParticleShapes()
{
    ConstantFamily shapes{"pt_shape_", "Particle shapes for part_type_shape.", {}};
    // The value is the loop index, and the name comes from the particle code. A shape added there
    // appears here without an edit, provided ParticleType_ShapeName has a name for each number
    // below the count.
    for (int32_t shape = 0; shape < PARTICLE_SHAPE_COUNT; ++shape)
        shapes.constants.push_back({ParticleType_ShapeName(shape), shape});
    return shapes;
}

ConstantFamily EffectKinds()
{
    ConstantFamily effects{"ef_", "Effect kinds for effect_create_above and effect_create_below.", {}};
    // Works like the shapes: a kind's place in the particle code's numbering is its value, so
    // renumbering kinds there changes what the ef_ names mean.
    for (int32_t kind = 0; kind < EFFECT_KIND_COUNT; ++kind)
        effects.constants.push_back({Effect_KindName(kind), kind});
    return effects;
}
} // namespace

// The vector is built on the first call and lives until the program ends, so callers may keep the
// reference and pointers into it.
const std::vector<ConstantFamily>& Function_ConstantFamilies()
{
    static const std::vector<ConstantFamily> families = {
        InstanceIds(),
        Keys(),
        MouseButtons(),
        Constants_Gamepad(),
        Colours(),
        Alignments(),
        Constants_BlendModes(),
        Constants_Primitives(),
        Events(),
        DataStructureKinds(),
        Buffers(),
        AudioFalloff(),
        ParticleShapes(),
        EffectKinds(),
        Constants_LayerElements(),
        Constants_CurveTypes(),
        Constants_AssetKinds(),
        Constants_Cursors(),
        Constants_OsTypes(),
        Constants_FileAttributes(),
        Constants_NetworkEvents(),
        Constants_NetworkSockets(),
    };
    return families;
}

// The match is exact and case-sensitive: "vk_enter" gives 13, while "VK_ENTER" gives nothing.
std::optional<int64_t> Function_ConstantValue(std::string_view name)
{
    // Made after the families it points into, so gone before them.
    static const std::unordered_map<std::string_view, int64_t> byName = [] {
        // The keys are views, not copies. They stay valid because the families vector is const and
        // static, so its strings neither move nor change.
        std::unordered_map<std::string_view, int64_t> table;
        // emplace leaves an existing key alone, so if two families ever held the same name, the
        // one listed first would win without any message.
        for (const ConstantFamily& family : Function_ConstantFamilies())
            for (const NamedConstant& constant : family.constants)
                table.emplace(constant.name, constant.value);
        return table;
    }();
    const auto found = byName.find(name);
    // An empty optional is needed because no number is free to mean failure: vk_nokey is 0 and
    // mb_any is -1.
    if (found == byName.end())
        return std::nullopt;
    return found->second;
}
