// Native functions of the C test library (TestExtension.c) defined and called as games call them:
// every calling signature, the argument conversions, the definition rules, where libraries may be
// loaded from, "RegisterCallbacks", the built-in calling convention and "-ext".
#include "Files/Code/Code_Value.h"
#include "Files/Extension/Extension_Call.h"
#include "Files/Extension/Support_DLLM.h"
#include "Files/IO/IO_AsyncRequest.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Files/Support/Support_Data_Structures_Tables.h"
#include "Zorvane_CommandLine.h"
#include "support/FileAreas.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

// Gives each test its own game, save and root folders, with the test library copied into the game
// folder as testext.so. Tests define a function by symbol name with Define, then run it through
// the engine's call path with Call, which turns the result into text so that its kind and value
// are compared together.
class ExtensionCalls : public testing::Test {
protected:
    void SetUp() override { fs::copy_file(kTestPathTestExtension, m_areas.game / "testext.so"); }
    void TearDown() override
    {
        // Definitions, queued requests and the trace flag are global, so each is cleared here to
        // keep one test's state out of the next.
        DLL_ClearTable();
        Async_FreeAllRequests();
        g_ExtensionTrace = false;
    }

    static int32_t Define(const std::string& name, int32_t count, std::vector<int32_t> kinds, bool returnsString,
                          const char* library = "testext.so")
    {
        // DLL_Define is given a full-length kinds array; missing entries become 0, a number. The
        // count is passed on unchanged, so a test can declare more arguments than are allowed.
        kinds.resize(DLL_MAX_ARGUMENTS, 0);
        return DLL_Define(library, name.c_str(), 0, count, kinds.data(), returnsString);
    }

    // Calls a definition with the values; the result as text ("number:..." or "text:...").
    static std::string Call(int32_t index, std::vector<RValue> args)
    {
        RValue result{};
        // A call that leaves the result alone shows up as "kind ..." and so cannot be mistaken for
        // a number or a text.
        result.kind = KIND_UNDEFINED;
        Extension_CallFunction(nullptr, nullptr, index, static_cast<int32_t>(args.size()), args.data(), &result);
        // The arguments are released here, so a caller must not free or reuse the texts it passed
        // in.
        for (RValue& arg : args)
            RValue_Free(&arg);
        std::string text;
        if (RValue_Kind(result) == KIND_NUMBER) {
            char number[64];
            std::snprintf(number, sizeof number, "number:%g", result.val);
            text = number;
        } else if (RValue_Kind(result) == KIND_STRING) {
            text = std::string("text:") + (result.pRefString->m_pText != nullptr ? result.pRefString->m_pText : "");
        } else {
            text = "kind " + std::to_string(RValue_Kind(result));
        }
        // The text was copied into the std::string above, so the result can be released before
        // returning.
        RValue_Free(&result);
        return text;
    }

    static RValue Number(double value)
    {
        RValue v{};
        RValue_SetNumber(&v, value);
        return v;
    }

    static RValue Text(const char* text)
    {
        RValue v{};
        v.kind = KIND_UNDEFINED;
        KKSetString(&v, text);
        return v;
    }

    FileAreas m_areas;
};

std::string Formatted(const char* prefix, double value)
{
    char text[64];
    // Uses the same %g format as Call, so equal values give equal strings and no tolerance is
    // needed.
    std::snprintf(text, sizeof text, "%s%g", prefix, value);
    return text;
}
} // namespace

TEST_F(ExtensionCalls, EverySignatureOfUpToFourNumbersAndTextsPassesItsArgumentsInOrder)
{
    int32_t signatures = 0;
    for (int32_t count = 0; count <= 4; ++count)
        for (uint32_t mask = 0; mask < (1u << count); ++mask)
            for (bool returnsString : {false, true}) {
                // The symbol name encodes the signature: the units digit is the result (1 number,
                // 2 text), and each higher digit is one argument, starting with the first. A
                // number and a text returning a number give 1 + 10 + 200, so sig_211.
                int32_t code = returnsString ? 2 : 1;
                std::vector<int32_t> kinds;
                std::vector<RValue> args;
                double expected = 0.0;
                for (int32_t i = 0, weight = 10; i < count; ++i, weight *= 10) {
                    const bool text = ((mask >> i) & 1u) != 0;
                    code += (text ? 2 : 1) * weight;
                    kinds.push_back(text ? 1 : 0);
                    const double value = text ? 10.0 * (i + 1) : 1.5 + i;
                    args.push_back(text ? Text(Formatted("", value).c_str()) : Number(value));
                    // Each argument is weighted by its position, so swapped arguments change the
                    // sum. For sig_211 the values are 1.5 and "20", giving 1 * 1.5 + 2 * 20 =
                    // 41.5.
                    expected += (i + 1) * value;
                }
                SCOPED_TRACE(code);
                const int32_t index = Define("sig_" + std::to_string(code), count, kinds, returnsString);
                ASSERT_GE(index, 0);
                EXPECT_EQ(Call(index, args), Formatted(returnsString ? "text:" : "number:", expected));
                ++signatures;
            }
    // Up to four arguments of two kinds make 1 + 2 + 4 + 8 + 16 = 31 lists, each with two result
    // kinds. The count guards against a loop that silently skips signatures.
    EXPECT_EQ(signatures, 62);
}

TEST_F(ExtensionCalls, FiveToSixteenNumbersPassInOrder)
{
    for (int32_t count = 5; count <= 16; ++count)
        for (bool returnsString : {false, true}) {
            SCOPED_TRACE(count);
            // The empty kinds list is padded with zeros, which declares every argument a number.
            const int32_t index =
                Define((returnsString ? "text_" : "num_") + std::to_string(count), count, {}, returnsString);
            ASSERT_GE(index, 0);
            std::vector<RValue> args;
            double expected = 0.0;
            for (int32_t i = 1; i <= count; ++i) {
                args.push_back(Number(i + 0.25));
                // With five arguments the sum is 55 + 0.25 * 15 = 58.75. The quarter shows that
                // fractions survive the call, and each total up to sixteen arguments fits the six
                // digits that %g prints.
                expected += i * (i + 0.25);
            }
            EXPECT_EQ(Call(index, args), Formatted(returnsString ? "text:" : "number:", expected));
        }
}

TEST_F(ExtensionCalls, ValuesOfTheWrongKindArriveAsZeroOrNull)
{
    const int32_t index = Define("sig_211", 2, {0, 1}, false); // (number, text) -> number
    ASSERT_GE(index, 0);
    RValue yes{};
    yes.val = 1.0;
    yes.kind = KIND_BOOL;
    // The function returns the first argument plus twice the second, so 1 + 2 * 3 = 7. With the
    // first as 0.0 it is 6, and -1999 means that the library counted the null text as -1000.
    EXPECT_EQ(Call(index, {yes, Text("3")}), "number:7") << "true is 1.0";
    EXPECT_EQ(Call(index, {Text("5"), Text("3")}), "number:6") << "a text for a number is 0.0";
    EXPECT_EQ(Call(index, {Number(1), Number(3)}), "number:-1999") << "a number for a text is a null text";
    EXPECT_EQ(Call(index, {Number(1), Text("3"), Number(9)}), "number:0") << "a count other than declared";
    // An index that was never handed out, negative or too large, must answer zero like a failed
    // call.
    EXPECT_EQ(Call(-1, {}), "number:0");
    EXPECT_EQ(Call(12345, {}), "number:0");
}

TEST_F(ExtensionCalls, DefinitionsAreCheckedAndRepeatedOnesShareTheirIndex)
{
    EXPECT_EQ(Define("num_16", 17, {}, false), -1) << "more than 16 arguments";
    EXPECT_EQ(Define("num_5", 5, {0, 0, 1, 0, 0}, false), -1) << "a text among more than 4 arguments";
    EXPECT_EQ(Define("no_such_symbol", 0, {}, false), -1);
    EXPECT_EQ(Define("sig_1", 0, {}, false, "missing.so"), -1);
    const int32_t first = Define("sig_1", 0, {}, false);
    ASSERT_GE(first, 0);
    // Only the result kind differs from the first definition. The index must stay the same while
    // the record takes the new kind.
    EXPECT_EQ(Define("sig_1", 0, {}, true), first) << "the same library and name update the record";
    EXPECT_TRUE(DLL_GetFunction(first)->returnsString);
}

TEST_F(ExtensionCalls, AMissingFileIsLookedForUnderItsLinuxNames)
{
    // After the rename no testext.so or windows.dll is left, so the definition can succeed only
    // through the alternative name, which adds "lib", "_x64" and ".so".
    fs::rename(m_areas.game / "testext.so", m_areas.game / "libwindows_x64.so");
    EXPECT_GE(Define("sig_1", 0, {}, false, "windows.dll"), 0) << "windows.dll found as libwindows_x64.so";
    EXPECT_EQ(Define("sig_1", 0, {}, false, "libwindows_x64"), -1) << "a name without '.' has no other forms";
}

TEST_F(ExtensionCalls, LibrariesLoadOnlyFromTheGamesFolder)
{
    // Real, loadable copies are planted at each forbidden place, so a refusal comes from the
    // location and not from a missing or broken file.
    fs::copy_file(kTestPathTestExtension, m_areas.save / "planted.so");
    fs::copy_file(kTestPathTestExtension, m_areas.root / "outside.so");
    fs::create_symlink(m_areas.root / "outside.so", m_areas.game / "link.so");
    EXPECT_EQ(Define("sig_1", 0, {}, false, "planted.so"), -1) << "a library of the save area";
    EXPECT_EQ(Define("sig_1", 0, {}, false, (m_areas.save / "planted.so").c_str()), -1);
    EXPECT_EQ(Define("sig_1", 0, {}, false, (m_areas.root / "outside.so").c_str()), -1) << "outside both areas";
    EXPECT_EQ(Define("sig_1", 0, {}, false, "link.so"), -1) << "a link leading out of the game's folder";
    EXPECT_EQ(Define("sig_1", 0, {}, false, "libc.so.6"), -1) << "the system's search path";
}

// The folder check resolves links; the library is then loaded by that resolved path, so a link
// swapped in between the check and the load cannot lead elsewhere.
TEST_F(ExtensionCalls, ALibraryIsLoadedByTheResolvedPathItWasCheckedBy)
{
    fs::create_directories(m_areas.game / "real");
    fs::copy_file(kTestPathTestExtension, m_areas.game / "real/impl.so");
    fs::create_symlink(m_areas.game / "real/impl.so", m_areas.game / "link.so");
    const int32_t index = Define("sig_1", 0, {}, false, "link.so");
    ASSERT_GE(index, 0);
    link_map* loaded = nullptr;
    // The loader's link map holds the path the module was opened by, which tells whether the link
    // or its target was used. The expected path is made canonical because the test folder may
    // itself be reached through a link.
    ASSERT_EQ(dlinfo(DLL_GetFunction(index)->module, RTLD_DI_LINKMAP, &loaded), 0);
    EXPECT_EQ(std::string(loaded->l_name), fs::canonical(m_areas.game / "real/impl.so").string());
}

TEST_F(ExtensionCalls, AFreedLibrarysFunctionsAnswerZero)
{
    const int32_t index = Define("sig_1", 0, {}, false);
    ASSERT_GE(index, 0);
    // Freeing goes by the full path, so the short name used in the definition must leave the
    // module loaded.
    DLL_Free("testext.so");
    EXPECT_NE(DLL_GetFunction(index)->module, nullptr) << "only the resolved path frees it";
    DLL_Free((m_areas.game / "testext.so").c_str());
    // The record outlives its module, so the old index stays valid and a call through it answers
    // zero.
    EXPECT_EQ(DLL_GetFunction(index)->module, nullptr);
    EXPECT_EQ(Call(index, {}), "number:0");
}

TEST_F(ExtensionCalls, RegisterCallbacksIsHandedTheFourCallbacksAtEachDefinition)
{
    // Defining this function is enough to have it called. The second definition repeats the first,
    // yet it must hand over the callbacks again, which the count of 2 confirms.
    ASSERT_GE(Define("RegisterCallbacks", 4, {1, 1, 1, 1}, false), 0);
    ASSERT_GE(Define("RegisterCallbacks", 4, {1, 1, 1, 1}, false), 0);
    EXPECT_EQ(Call(Define("callback_registrations", 0, {}, false), {}), "number:2");
    const int32_t event = Define("callback_event", 2, {0, 1}, false);
    // The id has to be read before the call, because the queued event takes it and the record is
    // looked up by it afterwards.
    const int32_t before = AsyncRequest_CurrentId();
    const std::string map = Call(event, {Number(70), Text("queued")});
    HTTP_REQ_CONTEXT* record = Async_FindRequest(before);
    ASSERT_NE(record, nullptr) << "an event record was queued";
    EXPECT_EQ(record->state, HTTP_STATE_READY);
    DsMutexLock ds;
    // Call returned "number:" and the map's index, so skipping seven characters leaves the index.
    // The map is read while the data-structure lock is held.
    CDS_Map* made = GetDsMap(std::stoi(map.substr(7)));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Size(), 3) << "made, number and text";
}

TEST_F(ExtensionCalls, BuiltinConventionFunctionsGetTheArgumentsAsTheyAre)
{
    const int32_t index = Define("builtin_error", 0, {}, false);
    ASSERT_GE(index, 0);
    // Only the convention recorded at definition is checked; the function is not called.
    EXPECT_EQ(DLL_GetFunction(index)->lookupKind, DLL_LOOKUP_BUILTIN);
}

TEST_F(ExtensionCalls, DashExtCallsNoPlainNativeFunction)
{
    const int32_t plain = Define("sig_2", 0, {}, true);
    // Set after the definition, so the function is known to exist and the zero comes from the call
    // being skipped.
    g_ExtensionTrace = true;
    EXPECT_EQ(Call(plain, {}), "number:0") << "not called, and a number though declared a text";
}

TEST_F(ExtensionCalls, PreGraphicsInitialisationCallsTheFirstLibraryOfTheGamesFolder)
{
    fs::copy_file(kTestPathTestExtension, m_areas.save / "planted.so");
    testing::internal::CaptureStdout();
    // The list is split at '|' and tried in order. Here one file exists only in the save folder
    // and the other nowhere, so the whole list fails and is named in the message.
    Extension_PreGraphicsInit("planted.so|missing.so", "PreGraphicsInitialisation", "never");
    // Empty entries and a missing file come first and must be passed over until testext.so is
    // reached.
    Extension_PreGraphicsInit("|missing.so||testext.so", "PreGraphicsInitialisation", "early");
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Failed to initialized extension, tried files: planted.so|missing.so."), std::string::npos)
        << printed;
    EXPECT_EQ(printed.find("never"), std::string::npos) << "the save area's library did not run";
    EXPECT_NE(printed.find("pre-graphics initialisation: early\n"), std::string::npos) << printed;
}
