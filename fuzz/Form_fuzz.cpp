// Feeds arbitrary bytes to the game file's readers: the header pass's general settings, the chunk
// dispatcher with its loaders, the debug-symbol reader and the ini settings. Every table the
// loaders keep is then read whole, so a bound they failed to check shows as an overflow.

#include "Files/Base/Console.h"
#include "Files/Base/IniFile.h"
#include "Files/Option/Option_Main.h"
#include "Files/Runner/Runner_Form.h"
#include "Files/Runner/Runner_General.h"
#include "Files/Runner/Runner_Ini.h"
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

// The header pass's reading of the first general settings chunk, as the code loader runs it.
void HeaderPass(uint8_t* file, uint32_t size)
{
    ByteReader r(file, size);
    r.Skip(8);
    while (r.Ok() && r.Remaining() >= 8) {
        uint32_t tag = r.U32();
        uint32_t length = r.U32();
        const uint8_t* body = r.Bytes(length);
        if (body != nullptr && std::memcmp(&tag, "GEN8", 4) == 0) {
            Form_BeginLoad(file, size);
            GEN8_LoadHeader(body, length);
            return;
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)quiet;
    if (size > UINT32_MAX)
        return 0;
    uint32_t length = static_cast<uint32_t>(size);
    // An exact copy, so that a read one byte past the end is caught.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[size]);
    std::memcpy(exact.get(), data, size);

    HeaderPass(exact.get(), length);
    Touch(reinterpret_cast<const uint8_t*>(GEN8_DisplayName()), std::strlen(GEN8_DisplayName()));
    if (ProcessGameChunks(exact.get(), length)) {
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

    FreeGameData();
    GEN8_Reset();
    Option_SetDefaults();
    MemoryManager::Free(g_IniSettings.debuggerAddress);
    g_IniSettings = RunnerIniSettings{};
    CommandLine_Reset();
    return 0;
}
