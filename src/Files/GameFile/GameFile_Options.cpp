/*
 * Turns the body of an options chunk into g_Options and passes some of the results on to the file
 * sandbox, the array copy-on-write switch and the sleep margin. Option_Load decodes either form
 * into a local copy, reads the whole constant table and only then replaces g_Options, so a failed
 * load leaves the settings as they were. ApplyConstants runs last: it frees the previous constant
 * arrays, acts on the constants with a meaning of their own and duplicates the others.
 * Option_SetDefaults takes the same state back to its start values.
 */
#include "Files/GameFile/GameFile_Options.h"

#include "Files/Base/Console.h"
#include "Files/Base/StartFlags.h"
#include "Files/Code/Code_GameGlobals.h"
#include "Files/Code/VM_Services.h"
#include "Files/GameFile/GameFile_Form.h"
#include "Files/Support/LoadSave.h"
#include "Host/Os/Clock.h"
#include "Platform/ByteReader.h"
#include "Platform/MemoryManager.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

GameOptions g_Options;

namespace {
constexpr int32_t kNewFormVersion = 2;
constexpr uint32_t kNewFormConstants = 60; // offset of the constant count
// 36 words of 4 bytes end at offset 144, where the old form's constants begin.
constexpr uint32_t kOldFormWords = 36;

// Flag bits of the new form.
constexpr uint32_t kFlagFullscreen = 1u << 0;
constexpr uint32_t kFlagAudioGroups = 1u << 2;
constexpr uint32_t kFlagShowCursor = 1u << 4;
constexpr uint32_t kFlagAltEnter = 1u << 9;
constexpr uint32_t kFlagFreeze = 1u << 15;
constexpr uint32_t kFlagAllErrorsFatal = 1u << 21;
constexpr uint32_t kFlagCollisionCompatibility = 1u << 27;
constexpr uint32_t kFlagSandboxOff = 1u << 28;
constexpr uint32_t kFlagCopyOnWrite = 1u << 29;

struct Constant {
    const char* name;
    const char* value;
};

// A decimal integer as a 32-bit long reads it: leading blanks, an optional sign, digits; out of
// range saturates; no digits give 0.
int32_t DecimalInt(const char* text)
{
    // The value is held in at least 64 bits, so it can be compared with the 32-bit limits before
    // it is narrowed: "3000000000" gives 2147483647.
    long long value = std::strtoll(text, nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// An unsigned 32-bit integer in prefix notation ("0x" hexadecimal, leading "0" octal, else
// decimal); a magnitude beyond 32 bits saturates and a minus sign negates modulo 2^32.
uint32_t PrefixedUnsigned(const char* text)
{
    while (std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    // The sign is taken off by hand because strtoull negates in its own wider type: "-2" would
    // come back as 2^64 - 2 and saturate. Here the magnitude 2 passes the range check and 0u - 2
    // gives 0xFFFFFFFE.
    bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;
    // strtoull accepts a sign itself, so a second one, as in "+-5", has to be turned away before
    // the call.
    if (*text == '-' || *text == '+')
        return 0;
    // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would
    // pass for a new one.
    errno = 0;
    unsigned long long magnitude = std::strtoull(text, nullptr, 0);
    if (errno == ERANGE || magnitude > UINT32_MAX)
        return UINT32_MAX;
    uint32_t value = static_cast<uint32_t>(magnitude);
    return negative ? 0u - value : value;
}

char** NewTextArray(int32_t count)
{
    return static_cast<char**>(KK_ALLOC(sizeof(char*) * static_cast<uint64_t>(count), true));
}

// Works in two passes: the first acts on the "@@" constants and counts the others to size the
// arrays, the second copies those others in order. A name that occurs twice is stored twice; where
// a constant sets a number, its last value wins.
void ApplyConstants(const std::vector<Constant>& constants)
{
    // Must come before anything is stored: it frees the old arrays through g_Options and sets
    // constantCount to 0, from which the second pass counts up.
    Option_ClearConstants();
    g_Options.drawColourGiven = false;
    int32_t kept = 0;
    for (const Constant& constant : constants) {
        if (std::strcmp(constant.name, "@@SleepMargin") == 0)
            Timing_SetSleepMargin(DecimalInt(constant.value));
        else if (std::strcmp(constant.name, "@@DrawColour") == 0) {
            g_Options.drawColourGiven = true;
            g_Options.drawColour = PrefixedUnsigned(constant.value);
        } else
            ++kept;
    }
    if (kept == 0)
        return;
    g_Options.constantNames = NewTextArray(kept);
    g_Options.constantValues = NewTextArray(kept);
    for (const Constant& constant : constants) {
        // This test has to match the first pass exactly, or the arrays would be filled beyond the
        // size counted there.
        if (std::strcmp(constant.name, "@@SleepMargin") == 0 || std::strcmp(constant.name, "@@DrawColour") == 0)
            continue;
        int32_t i = g_Options.constantCount++;
        g_Options.constantNames[i] = KKStrDup(constant.name);
        g_Options.constantValues[i] = KKStrDup(constant.value);
        if (std::strcmp(constant.name, "VersionMajor") == 0)
            g_Options.versionMajor = DecimalInt(constant.value);
        else if (std::strcmp(constant.name, "VersionMinor") == 0)
            g_Options.versionMinor = DecimalInt(constant.value);
    }
}

// Reads count constants at the reader's cursor; a text offset of 0 reads as an empty text.
bool ReadConstants(const ByteReader& file, ByteReader& r, uint32_t count, std::vector<Constant>& constants)
{
    // The count sizes this reservation, so the caller must have checked it against the bytes left
    // in the chunk.
    constants.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t nameOffset = r.U32();
        uint32_t valueOffset = r.U32();
        Constant constant{nullptr, nullptr};
        if (!Form_ReadString(file, nameOffset, &constant.name, "constant name") ||
            !Form_ReadString(file, valueOffset, &constant.value, "constant value"))
            return false;
        // Null texts become "" because ApplyConstants hands names to strcmp and values to the
        // number parsers, none of which takes null.
        constants.push_back(
            {constant.name != nullptr ? constant.name : "", constant.value != nullptr ? constant.value : ""});
    }
    return true;
}
} // namespace

bool Option_Load(const FormChunk& chunk)
{
    ByteReader r = chunk.Body();
    int32_t first = r.I32();
    // All decoding goes into this copy. Fields that a form does not carry, such as the sandbox
    // flag in the old form, keep their present value.
    GameOptions next = g_Options;
    uint32_t constantCount = 0;
    if (first < 0) {
        int32_t formVersion = r.I32();
        if (!r.Ok()) {
            Form_LoadError("options of %u bytes are too short", chunk.length);
            return false;
        }
        // Another form version is not reported as a load error; the options simply stay as they
        // are.
        if (formVersion != kNewFormVersion)
            return false;
        uint32_t flags = r.U32();
        r.Seek(20);
        uint32_t colour = r.U32();
        r.Seek(kNewFormConstants);
        constantCount = r.Count(8);
        if (!r.Ok()) {
            Form_LoadError("options of %u bytes do not hold their constant table", chunk.length);
            return false;
        }
        next.fullscreen = (flags & kFlagFullscreen) != 0;
        next.audioGroupsEnabled = (flags & kFlagAudioGroups) != 0;
        next.showCursor = (flags & kFlagShowCursor) != 0;
        // The file's colour has no alpha, so it is forced to opaque: 0x00FF8000 becomes
        // 0xFFFF8000.
        next.windowColour = colour | 0xFF000000u;
        next.altEnterFullscreen = (flags & kFlagAltEnter) != 0;
        next.freezeOnLostFocus = (flags & kFlagFreeze) != 0;
        next.allErrorsFatal = (flags & kFlagAllErrorsFatal) != 0;
        next.collisionCompatibility = (flags & kFlagCollisionCompatibility) != 0;
        next.fileSandboxOff = (flags & kFlagSandboxOff) != 0;
        next.arrayCopyOnWrite = (flags & kFlagCopyOnWrite) != 0;
    } else {
        uint32_t words[kOldFormWords] = {};
        // The first word has served to tell the forms apart, but in the old form it is also the
        // fullscreen flag, so reading starts over.
        r.Seek(0);
        for (uint32_t& word : words)
            word = r.U32();
        // Dividing the remaining bytes avoids an overflow that multiplying the count could cause:
        // 0x20000000 entries of 8 bytes would wrap to 0 in 32 bits.
        if (r.Ok() && words[35] > r.Remaining() / 8)
            r.Fail();
        if (!r.Ok()) {
            Form_LoadError("options of %u bytes do not hold their words and constant table", chunk.length);
            return false;
        }
        constantCount = words[35];
        next.fullscreen = words[0] != 0;
        next.audioGroupsEnabled = words[2] != 0;
        next.showCursor = words[4] != 0;
        next.windowColour = words[8] | 0xFF000000u;
        next.altEnterFullscreen = words[15] != 0;
        next.freezeOnLostFocus = words[22] != 0;
        next.allErrorsFatal = words[32] != 0;
    }
    if (g_Windowed)
        next.fullscreen = false;

    std::vector<Constant> constants;
    // Both forms leave the cursor on the first constant entry, directly behind the count. A bad
    // text still returns before g_Options is touched.
    if (!ReadConstants(chunk.File(), r, constantCount, constants))
        return false;
    // The copy still holds the old constant arrays, which ApplyConstants frees.
    g_Options = next;
    LoadSave_SetFileSandboxDisabled(g_Options.fileSandboxOff);
    // The game gets what it asks, and the player can see that it asked.
    if (g_Options.fileSandboxOff)
        OutputConsole.Output("This game turns its file sandbox off: its scripts may read and write any file this "
                             "user can\n");
    g_ArrayCopyOnWrite = g_Options.arrayCopyOnWrite;
    ApplyConstants(constants);
    return true;
}

// Frees the copied texts, then the two arrays that held them. With the pointers null and the count
// 0, a later call finds no texts to free.
void Option_ClearConstants()
{
    for (int32_t i = 0; i < g_Options.constantCount; ++i) {
        MemoryManager::Free(g_Options.constantNames[i]);
        MemoryManager::Free(g_Options.constantValues[i]);
    }
    MemoryManager::Free(g_Options.constantNames);
    MemoryManager::Free(g_Options.constantValues);
    g_Options.constantNames = nullptr;
    g_Options.constantValues = nullptr;
    g_Options.constantCount = 0;
}

void Option_SetDefaults()
{
    // The assignment below overwrites the array pointers, so what they own has to be freed first.
    Option_ClearConstants();
    g_Options = GameOptions{};
    g_ShowErrorDialogs = true;
    LoadSave_SetFileSandboxDisabled(g_Options.fileSandboxOff);
    g_ArrayCopyOnWrite = g_Options.arrayCopyOnWrite;
}
