/*
 * Answers lookups of named constants from one hash table that is built on first use and then kept
 * for the whole run. MakeTable starts from literal entries and appends computed runs for function
 * keys, number pad, particle shapes and effect kinds. Both public functions reach it through
 * Table(), one to find a single name and the other to copy everything in name order. The keys are
 * views, so the text behind them has to outlive the table.
 */
#include "MkGame_Constants.h"

#include "Files/Particle/Particle_Effects.h"
#include "Files/Particle/Particle_Type.h"

#include <string>
#include <unordered_map>

namespace {
using ConstantTable = std::unordered_map<std::string_view, int64_t>;

ConstantTable MakeTable()
{
    // Several names may share a value, as vk_enter and vk_return share 13, so the table can only
    // be read from name to number.
    ConstantTable table = {
        // Key codes: the virtual keys the engine reports (keyboard_check, key events).
        {"vk_nokey", 0},
        {"vk_anykey", 1},
        {"vk_backspace", 8},
        {"vk_tab", 9},
        {"vk_enter", 13},
        {"vk_return", 13},
        {"vk_shift", 16},
        {"vk_control", 17},
        {"vk_alt", 18},
        {"vk_pause", 19},
        {"vk_escape", 27},
        {"vk_space", 32},
        {"vk_pageup", 33},
        {"vk_pagedown", 34},
        {"vk_end", 35},
        {"vk_home", 36},
        {"vk_left", 37},
        {"vk_up", 38},
        {"vk_right", 39},
        {"vk_down", 40},
        {"vk_printscreen", 44},
        {"vk_insert", 45},
        {"vk_delete", 46},
        {"vk_multiply", 106},
        {"vk_add", 107},
        {"vk_subtract", 109},
        {"vk_decimal", 110},
        {"vk_divide", 111},
        {"vk_lshift", 160},
        {"vk_rshift", 161},
        {"vk_lcontrol", 162},
        {"vk_rcontrol", 163},
        {"vk_lalt", 164},
        {"vk_ralt", 165},
        // Mouse buttons.
        {"mb_any", -1},
        {"mb_none", 0},
        {"mb_left", 1},
        {"mb_right", 2},
        {"mb_middle", 3},
        {"mb_side1", 4},
        {"mb_side2", 5},
        // Colours, 0xBBGGRR.
        {"c_aqua", 0xFFFF00},
        {"c_black", 0x000000},
        {"c_blue", 0xFF0000},
        {"c_dkgray", 0x404040},
        {"c_dkgrey", 0x404040},
        {"c_fuchsia", 0xFF00FF},
        {"c_gray", 0x808080},
        {"c_grey", 0x808080},
        {"c_green", 0x008000},
        {"c_lime", 0x00FF00},
        {"c_ltgray", 0xC0C0C0},
        {"c_ltgrey", 0xC0C0C0},
        {"c_maroon", 0x000080},
        {"c_navy", 0x800000},
        {"c_olive", 0x008080},
        {"c_orange", 0x40A0FF},
        {"c_purple", 0x800080},
        {"c_red", 0x0000FF},
        {"c_silver", 0xC0C0C0},
        {"c_teal", 0x808000},
        {"c_white", 0xFFFFFF},
        {"c_yellow", 0x00FFFF},
        // Text alignment (draw_set_halign, draw_set_valign).
        {"fa_left", 0},
        {"fa_center", 1},
        {"fa_right", 2},
        {"fa_top", 0},
        {"fa_middle", 1},
        {"fa_bottom", 2},
        // Special instance ids.
        {"self", -1},
        {"other", -2},
        {"all", -3},
        {"noone", -4},
        {"global", -5},
    };
    // Function keys, digits and letters (their codes are their characters), and the number pad.
    static const std::string kNames[] = {
        "vk_f1",      "vk_f2",      "vk_f3",      "vk_f4",      "vk_f5",      "vk_f6",      "vk_f7",      "vk_f8",
        "vk_f9",      "vk_f10",     "vk_f11",     "vk_f12",     "vk_numpad0", "vk_numpad1", "vk_numpad2", "vk_numpad3",
        "vk_numpad4", "vk_numpad5", "vk_numpad6", "vk_numpad7", "vk_numpad8", "vk_numpad9",
    };
    // The first twelve names take consecutive codes from 0x70: vk_f1 is 112 and vk_f12 is 123. The
    // table keeps views into kNames, which is why that array is static; a local one would leave
    // the keys dangling after the return.
    for (int i = 0; i < 12; ++i)
        table.emplace(kNames[i], 0x70 + i);
    // Number pad names start at index 12 of kNames, so vk_numpad0 gets 0x60 (96) and vk_numpad9
    // gets 105. Inserting a name earlier in the array would shift this run.
    for (int i = 0; i < 10; ++i)
        table.emplace(kNames[12 + i], 0x60 + i);
    // Particle shapes and effect kinds, by the engine's own names of them.
    for (int32_t shape = 0; shape < PARTICLE_SHAPE_COUNT; ++shape)
        table.emplace(ParticleType_ShapeName(shape), shape);
    // emplace leaves an existing key alone, so a name already in the table would keep its earlier
    // value.
    for (int32_t kind = 0; kind < EFFECT_KIND_COUNT; ++kind)
        table.emplace(Effect_KindName(kind), kind);
    return table;
}

const ConstantTable& Table()
{
    // Initialised once by the language's rule for local statics, even if several threads arrive
    // together.
    static const ConstantTable table = MakeTable();
    return table;
}
} // namespace

std::map<std::string, int64_t> MkGameConstants()
{
    // Copies the views into owned strings, and the map's ordering replaces the hash table's
    // arbitrary one. Each call builds a new map, so single lookups are better served by
    // MkGameConstant.
    std::map<std::string, int64_t> sorted;
    for (const auto& [name, value] : Table())
        sorted.emplace(name, value);
    return sorted;
}

std::optional<int64_t> MkGameConstant(std::string_view name)
{
    const ConstantTable& table = Table();
    // The match is exact, including case. Absence needs an empty optional because 0 and negative
    // numbers are real values here, such as vk_nokey (0) and noone (-4).
    const auto found = table.find(name);
    if (found == table.end())
        return std::nullopt;
    return found->second;
}
