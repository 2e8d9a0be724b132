// Feeds arbitrary bytes to the game file's readers: the header pass (general settings, strings,
// code entries, variables), the chunk dispatcher with its loaders (functions, the conversion of
// older bytecode, scripts, backgrounds and tile sets, texture pages), the reference chains and the
// verifier before code runs, the scripts' compilation, the debug-symbol reader and the ini settings. Every table the
// loaders keep is then read whole, so a bound they failed to check shows as an overflow.

#include "Files/Background/Asset/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Base/Console.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/GC_Collector.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Code/VM_Services.h"
#include "Files/Code/VM_Verify.h"
#include "Files/GameFile/GameFile_DebugInfo.h"
#include "Files/GameFile/GameFile_Form.h"
#include "Files/GameFile/GameFile_General.h"
#include "Files/GameFile/GameFile_Options.h"
#include "Files/GameFile/GameFile_Tables.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_TextureDraw.h"
#include "Files/Graphics_API/Graphics_TexturePageMap.h"
#include "Files/Graphics_API/WinMetro/TexturesM.h"
#include "Files/IO/IniFile.h"
#include "Files/Runner/Runner_Chunks.h"
#include "Files/Runner/Runner_Code.h"
#include "Files/Runner/Runner_Code_Texture.h"
#include "Files/Runner/Runner_GameLoad.h"
#include "Files/Runner/Runner_Ini.h"
#include "Files/Runner/Runner_VMServices.h"
#include "Files/Script/Script_Class.h"
#include "Files/Script/Script_Main.h"
#include "Files/TimeLine/Sequence_Main.h"
#include "Fuzz_Input.h"
#include "Fuzz_Runner.h"
#include "Platform/ByteReader.h"
#include "Platform/MemoryManager.h"
#include "Zorvane_CommandLine.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {
volatile uint32_t s_sink;

void Touch(const uint8_t* p, size_t count)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += p[i];
    s_sink = sum;
}

void TouchList(const FormIndexList& list)
{
    if (list.count != 0)
        Touch(list.indices, size_t{list.count} * 4);
}

void NoBuiltin(RValue*, CInstance*, CInstance*, int32_t, RValue*) {}

// Run-time errors of the loaders (a wrong container size, a script that cannot be compiled) end in
// the start stage's exception handler; here they are only noted.
void NoteError(const char* text)
{
    s_sink = static_cast<uint32_t>(std::strlen(text));
}

// What the loaders made of the code: every string, every code record's bytecode and line table,
// the texture pages and the script names.
void TouchCode()
{
    for (int32_t i = 0; i < g_StringCount; ++i)
        if (const char* text = g_ppStrings[i])
            s_sink = static_cast<uint32_t>(std::strlen(text));
    // As before the code first runs: its reference chains are followed and it is verified. The last
    // entry runs first, so that the chains are read through the file before any code is linked.
    for (int32_t k = -1; k < g_CodeTables.codeCount && k < 64; ++k) {
        const int32_t i = k < 0 ? g_CodeTables.codeCount - 1 : k;
        if (i < 0)
            continue;
        CCode code(i);
        char refusal[256];
        s_sink = VM_VerifyBeforeRun(&code, refusal, sizeof refusal);
        if (code.bytecode != nullptr)
            Touch(reinterpret_cast<const uint8_t*>(code.bytecode->words), static_cast<size_t>(code.bytecode->size));
        if (code.name != nullptr)
            s_sink = static_cast<uint32_t>(std::strlen(code.name));
    }
    for (int32_t i = 0; i < TXTR_TextureCount(); ++i)
        if (const TexturePage* page = GR_Texture_GetTexture(TXTR_TextureId(i));
            page != nullptr && page->blob != nullptr)
            Touch(page->blob, page->blobSize);
    for (int32_t i = 0; i < Script_Number(); ++i)
        s_sink = static_cast<uint32_t>(std::strlen(Script_GetName(i)));
}

// Every background's name, page entry and whole tile table.
void TouchBackgrounds()
{
    for (int32_t i = 0; i < Background_Count(); ++i) {
        const CBackground* background = Background_Data(i);
        if (background == nullptr)
            continue;
        s_sink = static_cast<uint32_t>(std::strlen(Background_GetName(i)));
        if (background->m_pTPE != nullptr)
            Touch(reinterpret_cast<const uint8_t*>(background->m_pTPE), sizeof(TexturePageEntry));
        for (uint32_t tile = 0; tile < background->m_tileCount && tile < 4096; ++tile)
            for (uint32_t frame = 0; frame < background->m_framesPerTile && frame < 64; ++frame)
                s_sink = background->TileId(tile, frame);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QuietStdout();
    InstallRunnerServices();
    if (size > UINT32_MAX)
        return 0;
    uint32_t length = static_cast<uint32_t>(size);
    const std::unique_ptr<uint8_t[]> exact = ExactCopy(data, size);

    static bool registered = [] {
        KKError_SetHandler(NoteError);
        // What the collector frees is freed at once, not handed to its thread and waited for.
        GC_SetMultithreaded(false);
        // As at start-up: the interpreter reaches scripts, extensions and the world through its seams.
        Runner_InstallVMServices();
        Function_Add("show_debug_message", NoBuiltin, 1);
        Function_Add("helper", NoBuiltin, 0);
        Function_Add("inner", NoBuiltin, 0);
        return true;
    }();
    (void)registered;

    const bool header = Code_Load(exact.get(), length);
    Touch(reinterpret_cast<const uint8_t*>(GEN8_DisplayName()), std::strlen(GEN8_DisplayName()));
    if (header && ProcessGameChunks(exact.get(), length)) {
        TouchCode();
        TouchBackgrounds();
        const GeneralSettings& g = g_GeneralSettings;
        if (g.roomOrder != nullptr)
            Touch(g.roomOrder, size_t{g.roomOrderCount} * 4);
        if (g.fileName != nullptr)
            s_sink = static_cast<uint32_t>(std::strlen(g.fileName));
        for (int32_t i = 0; i < g_Options.constantCount; ++i)
            s_sink = static_cast<uint32_t>(std::strlen(g_Options.constantNames[i]) +
                                           std::strlen(g_Options.constantValues[i]));
        TouchList(g_GlobalInitCode);
        TouchList(g_GameEndCode);
        TouchList(g_TexturePageEntries);
        s_sink = Feature_IsNamed("feature");
        // The scripts are compiled; the global-initialisation code is not run (that would fuzz the
        // interpreter, and its loops need not end).
        g_GlobalInitCode = {};
        if (Script_Compile())
            for (int32_t i = 0; i < Script_Number(); ++i)
                if (CCode* code = Script_GetCode(Script_Data(i)); code != nullptr && code->bytecode != nullptr)
                    Touch(reinterpret_cast<const uint8_t*>(code->bytecode->words),
                          static_cast<size_t>(code->bytecode->size));
    }

    if (DebugInfo_ProcessChunks(exact.get(), length)) {
        TouchList(g_DebugInfo.lineIndices);
        TouchList(g_DebugInfo.lineTables);
        TouchList(g_DebugInfo.sourceTexts);
        TouchList(g_DebugInfo.instanceCodes);
        for (int32_t i = -1; i < 8; ++i)
            if (const uint8_t* table = DebugInfo_GetLineTable(i)) {
                uint32_t count;
                std::memcpy(&count, table, 4);
                Touch(table, 4 + size_t{count} * 4);
            }
    }

    std::string text(reinterpret_cast<const char*>(data), size);
    IniFile ini;
    ini.SetText(text.c_str());
    ReadIniSettings(&ini);

    Script_Free();
    TXTR_Free();
    GR_Texture_FreeAll();
    Code_FreeTables();
    VM_ForgetVerifiedCode();
    Variable_FreeTables();
    // The next load would drop them first; the last input's must not outlive the run.
    Background_DeleteAll();
    Sequences_Shutdown();
    FreeGameData();
    // Each load makes the global object and its container; the game end lets the collector free
    // them.
    GC_EndGame();
    GC_FullCollect();
    GEN8_Reset();
    Option_SetDefaults();
    MemoryManager::Free(g_IniSettings.debuggerAddress);
    g_IniSettings = RunnerIniSettings{};
    CommandLine_Reset();
    return 0;
}
