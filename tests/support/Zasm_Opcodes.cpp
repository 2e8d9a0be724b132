/*
 * Translates between the numbers in an instruction word and the names used in assembly text, and
 * between the older and newer opcode numberings. One constant table serves both directions of each
 * name lookup, so a name and its number cannot drift apart. The searches are linear, and a miss
 * comes back as an empty view, nullptr or nullopt for the caller to test. The word conversions
 * keep the top three opcode bits and remap the low five through one table, which the reverse
 * conversion searches backwards. Nothing here is mutable, so calls may come in any order, and
 * returned views and pointers stay valid for the whole run.
 */
#include "support/Zasm_Opcodes.h"

#include <array>

namespace {
// Indexed by the type nibble: type 0 takes 8 operand bytes, type 2 takes 4, and types 8 to 15 take
// none.
constexpr std::array<uint32_t, 16> kOperandSizes = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};

// The position is the type nibble itself, so reordering entries changes what is encoded. Entries
// must stay distinct, because the reverse lookup returns the first match.
constexpr std::array<std::string_view, 16> kTypeSuffixes = {"d", "f", "i",   "l",   "b",   "v",   "s",   "ds",
                                                            "~", "u", "t10", "t11", "t12", "t13", "t14", "e"};

// Mnemonics are the instruction names, except where one name covers two opcodes: "pushv"/"push",
// "popv"/"pop" and "callv"/"call" tell the forms without and with an operand apart, and the pushes of
// locals, globals, built-ins and immediates are spelled out so that "push.l" stays the int64 push.
constexpr std::array<ZasmOpcode, 35> kOpcodes = {{
    {"popv", 0x05, ZasmOpForm::TwoTypes},      {"pop", 0x45, ZasmOpForm::TwoTypes},
    {"conv", 0x07, ZasmOpForm::TwoTypes},      {"mul", 0x08, ZasmOpForm::TwoTypes},
    {"div", 0x09, ZasmOpForm::TwoTypes},       {"rem", 0x0A, ZasmOpForm::TwoTypes},
    {"mod", 0x0B, ZasmOpForm::TwoTypes},       {"add", 0x0C, ZasmOpForm::TwoTypes},
    {"sub", 0x0D, ZasmOpForm::TwoTypes},       {"and", 0x0E, ZasmOpForm::TwoTypes},
    {"or", 0x0F, ZasmOpForm::TwoTypes},        {"xor", 0x10, ZasmOpForm::TwoTypes},
    {"neg", 0x11, ZasmOpForm::TwoTypes},       {"not", 0x12, ZasmOpForm::TwoTypes},
    {"shl", 0x13, ZasmOpForm::TwoTypes},       {"shr", 0x14, ZasmOpForm::TwoTypes},
    {"set", 0x15, ZasmOpForm::TwoTypes},       {"pushv", 0x80, ZasmOpForm::OneType},
    {"push", 0xC0, ZasmOpForm::OneType},       {"pushlocal", 0xC1, ZasmOpForm::OneType},
    {"pushglobal", 0xC2, ZasmOpForm::OneType}, {"pushbuiltin", 0xC3, ZasmOpForm::OneType},
    {"pushi", 0x84, ZasmOpForm::OneType},      {"dup", 0x86, ZasmOpForm::OneType},
    {"callv", 0x99, ZasmOpForm::OneType},      {"call", 0xD9, ZasmOpForm::OneType},
    {"ret", 0x9C, ZasmOpForm::OneType},        {"exit", 0x9D, ZasmOpForm::OneType},
    {"popz", 0x9E, ZasmOpForm::OneType},       {"b", 0xB6, ZasmOpForm::Branch},
    {"bt", 0xB7, ZasmOpForm::Branch},          {"bf", 0xB8, ZasmOpForm::Branch},
    {"pushenv", 0xBA, ZasmOpForm::Branch},     {"popenv", 0xBB, ZasmOpForm::Branch},
    {"break", 0xFF, ZasmOpForm::Break},
}};

// Low five bits of an older opcode to those of the newer one; 0x11 to 0x16 are the six typed
// comparisons, which all become "set" with the kind moved into the word.
constexpr std::array<uint8_t, 32> kOlderToNewer = {0x00, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E,
                                                   0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x15, 0x15, 0x15, 0x15,
                                                   0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1F};
constexpr uint8_t kSetLow = 0x15;

// Entry i names scope -1 - i: "self" at 0 is -1 and "static" at 15 is -16.
constexpr std::array<std::string_view, 16> kScopeNames = {
    "self",        "other", "all",         "noone",     "global",   "builtin", "local",    "localself",
    "stacktarget", "keyed", "globalchain", "enclosing", "argscope", "noscope", "argument", "static"};

// Keywords of the immediate of the arithmetic, bitwise, conversion and comparison instructions.
struct ModeName {
    uint8_t opcode;
    // Compared as a whole, so an immediate with any further bit set has no keyword.
    uint16_t imm;
    std::string_view name;
};
// "generic" appears under many opcodes, so a keyword means something only together with its
// opcode. For 0x15, kinds 1 to 6 ("lt" to "gt") are the ones the older numbering can express.
constexpr std::array<ModeName, 34> kModeNames = {{
    {0x0C, 0x0100, "generic"},  {0x0C, 0x0200, "numeric"}, {0x0D, 0x0100, "generic"},  {0x08, 0x0100, "generic"},
    {0x09, 0x0100, "generic"},  {0x0A, 0x0100, "generic"}, {0x0B, 0x0100, "generic"},  {0x0E, 0x0100, "generic"},
    {0x0F, 0x0100, "generic"},  {0x10, 0x0100, "generic"}, {0x13, 0x0100, "generic"},  {0x14, 0x0100, "generic"},
    {0x14, 0x8000, "unsigned"}, {0x11, 0x0100, "generic"}, {0x11, 0x0200, "plus"},     {0x12, 0x0100, "logical"},
    {0x12, 0x0200, "bitwise"},  {0x07, 0x0100, "tobool"},  {0x07, 0x0200, "tonumber"}, {0x15, 0x0100, "lt"},
    {0x15, 0x0200, "le"},       {0x15, 0x0300, "eq"},      {0x15, 0x0400, "ne"},       {0x15, 0x0500, "ge"},
    {0x15, 0x0600, "gt"},       {0x15, 0x0700, "<"},       {0x15, 0x0800, ">"},        {0x15, 0x0900, "<="},
    {0x15, 0x0A00, ">="},       {0x15, 0x0B00, "in"},      {0x15, 0x0C00, "=="},       {0x15, 0x0D00, "!="},
    {0x15, 0x0E00, "==="},      {0x15, 0x0F00, "!=="},
}};

struct BreakName {
    uint16_t subOp;
    std::string_view name;
};
constexpr std::array<BreakName, 11> kBreakNames = {{
    {0x0000, "breakpoint"},
    {0xFFF6, "isnullish"},
    {0xFFF7, "restorearef"},
    {0xFFF8, "savearef"},
    {0xFFF9, "setstatic"},
    {0xFFFA, "isstaticok"},
    {0xFFFB, "setowner"},
    {0xFFFC, "pushac"},
    {0xFFFD, "popaf"},
    {0xFFFE, "pushaf"},
    {0xFFFF, "chkindex"},
}};
} // namespace

uint32_t ZasmOperandSize(uint8_t type)
{
    // The mask keeps the index inside the 16 entries even when the caller passes more than a
    // nibble.
    return kOperandSizes[type & 15];
}

std::string_view ZasmTypeSuffix(uint8_t type)
{
    return kTypeSuffixes[type & 15];
}

std::optional<uint8_t> ZasmTypeFromSuffix(std::string_view suffix)
{
    for (size_t i = 0; i < kTypeSuffixes.size(); ++i)
        if (kTypeSuffixes[i] == suffix)
            return static_cast<uint8_t>(i);
    return std::nullopt;
}

const ZasmOpcode* ZasmFindMnemonic(std::string_view mnemonic)
{
    for (const ZasmOpcode& op : kOpcodes)
        if (op.mnemonic == mnemonic)
            return &op;
    return nullptr;
}

const ZasmOpcode* ZasmFindOpcode(uint8_t opcode)
{
    for (const ZasmOpcode& op : kOpcodes)
        if (op.opcode == opcode)
            return &op;
    return nullptr;
}

uint32_t ZasmConvertOlderWord(uint32_t word)
{
    const uint32_t older = word >> 24;
    const uint32_t low = kOlderToNewer[older & 0x1F];
    // The top three bits pass through and only the low five are mapped: older 0xDA keeps 0xC0 and
    // turns 0x1A into 0x19, giving 0xD9, "call".
    uint32_t converted = (word & 0x00FFFFFF) | ((older & 0xE0) | low) << 24;
    // The six older comparisons share one newer opcode, so the kind must go into bits 8-15 or it
    // would be lost. Older 0x13550000 becomes 0x15550300, which is "eq".
    if (low == kSetLow)
        converted = (converted & ~0xFF00u) | ((older - 0x10) & 0xFF) << 8;
    return converted;
}

uint32_t ZasmOlderAsNewerWord(uint32_t word)
{
    const uint32_t converted = ZasmConvertOlderWord(word);
    // The table maps 0x1F to itself, so an older popz is still 0x9F at this point and has to be
    // renamed to 0x9E.
    if (converted >> 24 == ZasmOp::OlderPopZ)
        return (converted & 0x00FFFFFF) | uint32_t{ZasmOp::PopZ} << 24;
    return converted;
}

std::optional<uint32_t> ZasmOlderWord(uint32_t newerWord)
{
    const uint32_t opcode = newerWord >> 24;
    // Handled before the table search, because 0x1E, the low bits of popz, is not among the
    // table's values and the search would find nothing.
    if (opcode == ZasmOp::PopZ)
        return (newerWord & 0x00FFFFFF) | uint32_t{ZasmOp::OlderPopZ} << 24;
    const uint32_t low = opcode & 0x1F;
    if (low == kSetLow) {
        // Only the kind survives the conversion; the older word carries it in its opcode alone.
        const uint32_t kind = (newerWord >> 8) & 0xFF;
        // Kinds 7 to 15 have no older opcode. Neither does a comparison with any of the top three
        // bits set, since the result below is built from 0x10 + kind alone.
        if (kind < 1 || kind > 6 || (opcode & 0xE0) != 0)
            return std::nullopt;
        // Clears the kind from bits 8-15 and puts it in the opcode: 0x15550300 goes back to
        // 0x13550000.
        return (newerWord & 0x00FF00FF) | (0x10 + kind) << 24;
    }
    // Runs the table backwards. The only repeated value, 0x15, has already been dealt with, so at
    // most one entry matches. Low bits 1 to 4 do not occur in it, which is why 0xC1, 0xC2, 0xC3
    // and 0x84 end in nullopt.
    for (uint32_t i = 0; i < kOlderToNewer.size(); ++i)
        if (kOlderToNewer[i] == low)
            return (newerWord & 0x00FFFFFF) | ((opcode & 0xE0) | i) << 24;
    return std::nullopt;
}

std::string_view ZasmScopeName(int32_t scope)
{
    // The range check must come first, since the negated scope becomes an array index: -1 gives 0
    // and -16 gives 15.
    if (scope <= -1 && scope >= -16)
        return kScopeNames[static_cast<size_t>(-scope - 1)];
    return {};
}

std::optional<int32_t> ZasmScopeFromName(std::string_view name)
{
    for (size_t i = 0; i < kScopeNames.size(); ++i)
        if (kScopeNames[i] == name)
            return -static_cast<int32_t>(i) - 1;
    return std::nullopt;
}

std::string_view ZasmBreakName(uint16_t subOp)
{
    for (const BreakName& b : kBreakNames)
        if (b.subOp == subOp)
            return b.name;
    return {};
}

std::optional<uint16_t> ZasmBreakFromName(std::string_view name)
{
    for (const BreakName& b : kBreakNames)
        if (b.name == name)
            return b.subOp;
    return std::nullopt;
}

std::string_view ZasmModeName(uint8_t opcode, uint16_t imm)
{
    // Both opcode and immediate must match exactly: 0x0100 is "lt" for 0x15 but "tobool" for 0x07,
    // and an immediate of 0 has no keyword.
    for (const ModeName& m : kModeNames)
        if (m.opcode == opcode && m.imm == imm)
            return m.name;
    return {};
}

std::optional<uint16_t> ZasmModeFromName(uint8_t opcode, std::string_view name)
{
    for (const ModeName& m : kModeNames)
        if (m.opcode == opcode && m.name == name)
            return m.imm;
    return std::nullopt;
}
