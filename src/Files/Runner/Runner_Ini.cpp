/*
 * Applies the keys of the settings file to the runner's globals. ReadIniSettings first makes the
 * native calls that the sections ask for, then reads the "Windows" keys and last the "DEFAULT"
 * keys. The order counts for the debugger: ReadDebugIP runs after "NewDebugger", so an address
 * with a port switches the new debugger on even when that key says 0. Two of the "Windows" keys
 * are skipped when g_VertexBufferOverride or g_SleepMarginGiven is already set.
 */
#include "Files/Runner/Runner_Ini.h"

#include "Files/Base/Console.h"
#include "Files/Extension/Support_DLLM.h"
#include "Files/IO/IniFile.h"
#include "Files/GameFile/GameFile_General.h"
#include "Zorvane_CommandLine.h"
#include "Files/Support/Support_OS_Hooks.h"
#include "Host/Os/Clock.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

RunnerIniSettings g_IniSettings;
PreGraphicsInitCall g_pPreGraphicsInit = Extension_PreGraphicsInit;

namespace {
// The first section of the ini's list: its text form starts with that section's header, and a
// section name never holds ']'. The rest of the list follows from it.
IniSection* FirstSection(IniFile* ini)
{
    char* text = ini->ToString();
    IniSection* first = nullptr;
    if (text[0] == '[') {
        if (char* end = std::strchr(text, ']')) {
            *end = '\0';
            // For a text that starts with "[Windows]" the bracket has become the terminator, so
            // text + 1 reads "Windows". Text without a leading header leaves the result null, and
            // the caller's loop then does nothing.
            first = ini->FindSection(text + 1);
        }
    }
    // Freed only after the lookup, because the name given to FindSection lies inside this text.
    MemoryManager::Free(text);
    return first;
}

// A key of this very section (sections may share a name), first match as in a lookup by name.
const char* SectionValue(const IniSection* section, const char* key)
{
    for (const IniKey* entry = section->keys; entry != nullptr; entry = entry->next)
        if (std::strcmp(entry->key, key) == 0)
            return entry->value;
    return nullptr;
}

void CallPreGraphicsInit(IniFile* ini)
{
    for (IniSection* section = FirstSection(ini); section != nullptr; section = section->next) {
        const char* file = SectionValue(section, "PreGraphicsInitFile");
        if (file == nullptr || g_pPreGraphicsInit == nullptr)
            continue;
        const char* argument = SectionValue(section, "PreGraphicsInitArg");
        // A missing argument is passed as an empty string, so the called function gets no null
        // there.
        g_pPreGraphicsInit(file, "PreGraphicsInitialisation", argument != nullptr ? argument : "");
    }
}

int32_t DecimalInt(const char* text)
{
    long long value = std::strtoll(text, nullptr, 10);
    // Values beyond 32 bits stop at the limit and do not wrap: "3000000000" gives 2147483647. Text
    // that does not start with a number gives 0.
    return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// "True" 1, "False" 0, anything else its decimal value != 0; an absent key keeps the value.
void ReadOrientation(IniFile* ini, const char* key, bool& value)
{
    const char* text = ini->ReadString("DEFAULT", key, nullptr);
    if (text == nullptr)
        return;
    // The comparison is case-sensitive: "true" matches neither word and goes on to the number
    // read.
    if (std::strcmp(text, "True") == 0)
        value = true;
    else if (std::strcmp(text, "False") == 0)
        value = false;
    else
        value = ini->ReadInt("DEFAULT", key, 0) != 0;
}

void ReadDebugIP(IniFile* ini)
{
    const char* text = ini->ReadString("DEFAULT", "debugIP", nullptr);
    if (text == nullptr)
        return;
    RunnerIniSettings& s = g_IniSettings;
    // The address of an earlier read is released before it is replaced. The new one is a copy of
    // its own because the split at the colon writes into it.
    MemoryManager::Free(s.debuggerAddress);
    s.debuggerAddress = KKStrDup(text);
    s.debuggerPingPort = g_GeneralSettings.debuggerPort;
    // "host:6510" leaves "host" as the address and 6510 as the port. Without a colon the port of
    // the general settings stays, and newDebugger is not touched.
    if (char* colon = std::strchr(s.debuggerAddress, ':')) {
        *colon = '\0';
        s.debuggerPingPort = DecimalInt(colon + 1);
        s.newDebugger = true;
    }
    DebugConsole.Output("debugIP=%s Port=%d\n", s.debuggerAddress, s.debuggerPingPort);
}
} // namespace

void ReadWindowsIniSection(IniFile* ini)
{
    if (!g_VertexBufferOverride && ini->FindKey("Windows", "VertexBufferMethod") != nullptr) {
        // 0 gives the pair {1, 0}, 1 gives {0, 0} and 2 gives {0, 1}; another number leaves the
        // pair as it was.
        switch (ini->ReadInt("Windows", "VertexBufferMethod", -1)) {
        case 0:
            g_VertexBufferMethod[0] = 1;
            g_VertexBufferMethod[1] = 0;
            break;
        case 1:
            g_VertexBufferMethod[0] = 0;
            g_VertexBufferMethod[1] = 0;
            break;
        case 2:
            g_VertexBufferMethod[0] = 0;
            g_VertexBufferMethod[1] = 1;
            break;
        default:
            break;
        }
    }
    // This key can only switch the override on; 0 or an absent key keeps what was set before.
    if (ini->ReadInt("Windows", "AlternateSyncMethod", 0) != 0)
        g_VsyncOverride = true;
    if (!g_SleepMarginGiven && ini->FindKey("Windows", "SleepMargin") != nullptr)
        Timing_SetSleepMargin(std::max(ini->ReadInt("Windows", "SleepMargin", 0), 0));
}

void ReadIniSettings(IniFile* ini)
{
    if (ini == nullptr)
        return;
    CallPreGraphicsInit(ini);
    ReadWindowsIniSection(ini);

    OS_AllowedOrientations& o = g_AllowedOrientations;
    ReadOrientation(ini, "OrientLandscape", o.landscape);
    ReadOrientation(ini, "OrientLandscapeFlipped", o.landscapeFlipped);
    ReadOrientation(ini, "OrientPortrait", o.portrait);
    ReadOrientation(ini, "OrientPortraitFlipped", o.portraitFlipped);
    // Called even when no orientation key is present, with the settings already in force. The
    // arguments are not in the order of the reads above: both unflipped orientations come first.
    OS_LockOrientation(o.landscape, o.portrait, o.landscapeFlipped, o.portraitFlipped);
    if (ini->FindKey("DEFAULT", "Debug") != nullptr) {
        // A 0 clears the debug mode but leaves g_DebugFlags as it was.
        g_DebugMode = ini->ReadInt("DEFAULT", "Debug", 0) != 0;
        if (g_DebugMode)
            g_DebugFlags = 2;
    }
    if (ini->FindKey("DEFAULT", "Trace") != nullptr)
        g_ScriptCallTrace = ini->ReadInt("DEFAULT", "Trace", 0) != 0;
    if (ini->FindKey("DEFAULT", "NewDebugger") != nullptr)
        g_IniSettings.newDebugger = ini->ReadInt("DEFAULT", "NewDebugger", 0) != 0;
    ReadDebugIP(ini);
}

void Ini_CopyValue(IniFile* target, IniFile* source, const char* section, const char* key)
{
    if (target == nullptr || source == nullptr)
        return;
    if (IniKey* entry = source->FindKey(section, key))
        target->WriteString(section, key, entry->value);
}
