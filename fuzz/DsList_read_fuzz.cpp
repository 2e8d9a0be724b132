// Feeds arbitrary bytes, as the hexadecimal text a script would pass, to the ds_list reader in the
// mode the first byte picks; a list that reads is written and read again. Counts and lengths that
// lie about the data must be refused, never followed past it.

#include "Files/Code/GC_Collector.h"
#include "Files/Code/Code_Value.h"
#include "Files/Support/Support_Data_Structures_List.h"
#include "Fuzz_Input.h"
#include "Fuzz_Runner.h"
#include "Platform/MemoryManager.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The collection below reads the clock through the interpreter's services.
    InstallRunnerServices();
    if (size < 1 || size > (1u << 16))
        return 0;
    {
        const std::string text = HexTextAfterFirst(data, size);
        CDS_List list;
        list.Add(RValue{});
        if (list.ReadFromString(text.c_str(), (data[0] & 1) != 0) == DsReadResult::Read) {
            char* written = nullptr;
            list.WriteToString(&written);
            CDS_List again;
            if (written != nullptr && again.ReadFromString(written, false) != DsReadResult::Read)
                __builtin_trap();
            MemoryManager::Free(written);
        }
    }
    // Arrays that lost their last reference (the lists are gone by now) wait for a collection, as in
    // a game.
    static uint32_t runs = 0;
    if (++runs % 512 == 0)
        GC_FullCollect();
    return 0;
}
