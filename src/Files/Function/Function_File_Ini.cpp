// ini_*: one ini file open at a time. Its changes reach the save area when it is closed, replaced
// by the next one, flushed, or left open when the game ends.
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_File_Family.h"
#include "Files/IO/IniFile.h"
#include "Platform/MemoryManager.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
// Owned here; null means that no ini is open. Opening and closing go through ReplaceCurrent and
// CloseCurrent, so an ini is not dropped without its text being produced first.
IniFile* Ini_Current = nullptr;

// The current ini's text; the file is written first when it changed. The ini is deleted.
char* CloseCurrent()
{
    // Needs an open ini, which callers test beforehand. ToString has to run before the delete, as
    // it is the step that writes the changes. The text returned belongs to the caller, who
    // releases it with MemoryManager::Free.
    char* text = Ini_Current->ToString();
    delete Ini_Current;
    Ini_Current = nullptr;
    return text;
}

// Takes ownership of the new ini. The previous one is closed in the normal way, so its changes are
// kept, and its text is released because only ini_close hands that to the game.
void ReplaceCurrent(IniFile* ini)
{
    if (Ini_Current != nullptr)
        MemoryManager::Free(CloseCurrent());
    Ini_Current = ini;
}

// The current ini, or null after raising the error.
IniFile* CurrentOr(const char* error)
{
    if (Ini_Current == nullptr)
        KKError("%s", error);
    return Ini_Current;
}

// The tests for a key or a section use the read message, and both deletions use the change
// message.
constexpr const char* kReadError = "Trying to read from undefined INI file";
constexpr const char* kWriteError = "Trying to write to undefined INI file";
constexpr const char* kChangeError = "Trying to change undefined INI file";

void F_IniOpenFromString(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* text = KKGetString(args, 0);
    // Built without a file name, yet it takes the same single place as an ini from a file and so
    // closes whichever one was open.
    auto* ini = new IniFile();
    ini->SetText(text);
    ReplaceCurrent(ini);
}

void F_IniOpen(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* name = KKGetString(args, 0);
    // An empty name returns before anything is replaced, so an ini opened earlier stays current.
    if (name[0] == '\0')
        return;
    ReplaceCurrent(new IniFile(name, true));
}

void F_IniClose(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    // Closing with nothing open is no error, unlike reading or writing; the game just gets the
    // empty text.
    if (Ini_Current == nullptr) {
        KKSetString(result, "");
        return;
    }
    char* text = CloseCurrent();
    KKSetString(result, text != nullptr ? text : "");
    MemoryManager::Free(text);
}

void F_IniReadString(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    IniFile* ini = CurrentOr(kReadError);
    if (ini == nullptr)
        return;
    // The arguments are section, key and default; the default is used only when the key is not
    // found.
    const IniKey* key = ini->FindKey(KKGetString(args, 0), KKGetString(args, 1));
    KKSetString(result, key != nullptr ? key->value : KKGetString(args, 2));
}

void F_IniReadReal(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The default goes in first, so it stands both when no ini is open and when the key is
    // missing.
    RValue_SetNumber(result, KKGetReal(args, 2));
    IniFile* ini = CurrentOr(kReadError);
    if (ini == nullptr)
        return;
    // A key that exists never falls back to the default. strtod takes the leading number and stops
    // at the first character that does not fit: "12abc" gives 12 and "abc" gives 0.
    if (const IniKey* key = ini->FindKey(KKGetString(args, 0), KKGetString(args, 1)))
        RValue_SetNumber(result, key->value != nullptr ? std::strtod(key->value, nullptr) : 0.0);
}

void F_IniWriteString(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (IniFile* ini = CurrentOr(kWriteError))
        ini->WriteString(KKGetString(args, 0), KKGetString(args, 1), KKGetString(args, 2));
}

// Six decimals, in a text as long as the number needs (1e300 has 300 digits before the point).
void F_IniWriteReal(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    IniFile* ini = CurrentOr(kWriteError);
    if (ini == nullptr)
        return;
    const double value = KKGetReal(args, 2);
    // The first call only counts: 1.5 prints as "1.500000", so the text gets 8 characters. The
    // second call is given one byte more for the closing zero, which std::string already keeps
    // behind its characters. A value as small as 0.0000001 is stored as "0.000000".
    std::string text(static_cast<size_t>(std::snprintf(nullptr, 0, "%f", value)), '\0');
    std::snprintf(text.data(), text.size() + 1, "%f", value);
    ini->WriteString(KKGetString(args, 0), KKGetString(args, 1), text.c_str());
}

void F_IniKeyExists(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // With no ini open the error is raised and the result is left as it came in.
    if (IniFile* ini = CurrentOr(kReadError))
        RValue_SetNumber(result, ini->FindKey(KKGetString(args, 0), KKGetString(args, 1)) != nullptr ? 1 : 0);
}

void F_IniSectionExists(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (IniFile* ini = CurrentOr(kReadError))
        RValue_SetNumber(result, ini->FindSection(KKGetString(args, 0)) != nullptr ? 1 : 0);
}

void F_IniKeyDelete(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (IniFile* ini = CurrentOr(kChangeError))
        ini->DeleteKey(KKGetString(args, 0), KKGetString(args, 1));
}

void F_IniSectionDelete(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (IniFile* ini = CurrentOr(kChangeError))
        ini->DeleteSection(KKGetString(args, 0));
}
} // namespace

void FileIni_CloseCurrent()
{
    // CloseCurrent works through the pointer without a test, so this check is what lets shutdown
    // and registration call here with no ini open.
    if (Ini_Current != nullptr)
        MemoryManager::Free(CloseCurrent());
}

void InitFileIniFunctions()
{
    // The counts follow the argument order shared by these functions: section, then key, then the
    // default or the value to write.
    Function_Add("ini_open_from_string", F_IniOpenFromString, 1);
    Function_Add("ini_open", F_IniOpen, 1);
    Function_Add("ini_close", F_IniClose, 0);
    Function_Add("ini_read_string", F_IniReadString, 3);
    Function_Add("ini_read_real", F_IniReadReal, 3);
    Function_Add("ini_write_string", F_IniWriteString, 3);
    Function_Add("ini_write_real", F_IniWriteReal, 3);
    Function_Add("ini_key_exists", F_IniKeyExists, 2);
    Function_Add("ini_section_exists", F_IniSectionExists, 1);
    Function_Add("ini_key_delete", F_IniKeyDelete, 2);
    Function_Add("ini_section_delete", F_IniSectionDelete, 1);
}
