// Writes a seed corpus for rollback_state_fuzz, its first byte the mode: preferences records and
// saved values (a number, a string, an array held twice, a struct that holds itself) as the state
// writer makes them: rollback_state_fuzz_seeds <directory>.

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/VM_Routines.h"
#include "Fuzz_Runner.h"
#include "Seed_File.h"
#include "multiplayer/Rollback_Players.h"
#include "multiplayer/Rollback_Serialise.h"
#include "multiplayer/Rollback_State.h"

#include <string>
#include <vector>

namespace {
// Puts the mode byte ahead of the serialised value, where the fuzz target looks for it. The
// context and writer are new on each call, so no seed depends on one written earlier.
std::vector<uint8_t> ValueInput(uint8_t mode, const RValue& value)
{
    RollbackSerialiseContext context;
    RollbackWriter out;
    Rollback_SerialiseValue(context, out, nullptr, value, 0);
    std::vector<uint8_t> bytes = {mode};
    bytes.insert(bytes.end(), out.Data(), out.Data() + out.Size());
    return bytes;
}

// The leading 0 picks the preferences reader. When the value cannot be serialised the result is
// that byte alone, which the target reads as a record of length 0. Otherwise just the first length
// bytes of the record follow, not its whole buffer.
std::vector<uint8_t> PrefsInput(const RValue& value)
{
    RollbackPrefsRecord record;
    if (!Rollback_SerialisePrefs(value, &record))
        return {0};
    std::vector<uint8_t> bytes = {0};
    bytes.insert(bytes.end(), record.data, record.data + record.length);
    return bytes;
}
} // namespace

int main(int argc, char** argv)
{
    const std::string directory = SeedDirectoryArgument(argc, argv);
    if (directory.empty())
        return 2;
    InstallRunnerServices();
    RValue number{};
    number.kind = KIND_NUMBER;
    number.val = 1.5;
    RValue text{};
    KKSetString(&text, "player one");
    RValue array{};
    array.kind = KIND_ARRAY;
    // Items 0 and 2 are set next and 1 is skipped, so the array has a gap.
    array.pArray = CreateArray();
    *array.pArray->ItemForWrite(0) = number;
    *array.pArray->ItemForWrite(2) = number;
    RValue prefs{};
    KKCreateStruct(&prefs);
    prefs.pObj->AddReal("colour", 3, 0);
    prefs.pObj->AddString("name", "zv", 0);
    prefs.pObj->Add("scores", &array, 0);
    prefs.pObj->Add("again", &array, 0);
    // The struct now holds itself, so a writer that simply followed members would never finish.
    prefs.pObj->AddObject("me", prefs.pObj, 0);

    bool ok = SaveSeed(directory, "prefs", PrefsInput(prefs));
    // SaveSeed stands left of the && so that it runs even after an earlier seed failed.
    ok = SaveSeed(directory, "number", ValueInput(1, number)) && ok;
    ok = SaveSeed(directory, "string", ValueInput(1, text)) && ok;
    ok = SaveSeed(directory, "array", ValueInput(1, array)) && ok;
    ok = SaveSeed(directory, "struct", ValueInput(1, prefs)) && ok;
    // The number is a plain double and owns nothing, so it needs no free.
    RValue_Free(&text);
    RValue_Free(&array);
    RValue_Free(&prefs);
    return SeedsWrittenStatus(ok, directory);
}
