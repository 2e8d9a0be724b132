// Feeds arbitrary text to the JSON readers, the first byte picking which: json_parse's reader,
// whose value is written out and must read again, or json_decode's, whose map is written out.
// Nothing may read past the text, and nesting as deep as the text allows must not exhaust the stack.

#include "Files/Code/Code_ObjectPool.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/GC_Collector.h"
#include "Files/IO/IO_Json.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Fuzz_Runner.h"
#include "Platform/MemoryManager.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    InstallRunnerServices();
    InstallGlobalObjects();
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] % 2 == 0) {
        RValue value{};
        if (Json_TextToValue(&value, text.c_str())) {
            char* written = Json_ValueToText(&value);
            RValue again{};
            if (!Json_TextToValue(&again, written) && std::string(written) != "null")
                __builtin_trap(); // what the writer gives must read back
            RValue_Free(&again);
            MemoryManager::Free(written);
        }
        RValue_Free(&value);
    } else {
        const int32_t id = Json_DecodeText(text.c_str());
        char* json = nullptr;
        DsMap_WriteJsonString(id, &json);
        MemoryManager::Free(json);
        DS_FreeAll();
    }
    // Structs and arrays that lost their last reference wait for a collection, as in a game.
    static uint32_t runs = 0;
    if (++runs % 512 == 0) {
        GC_FullCollect();
        KKObjectBase_DrainPools();
    }
    return 0;
}
