// Feeds arbitrary text to the ds_map readers: the hexadecimal text form, the colon form and the
// JSON text of secure map data. A text that lies about its counts or lengths must be refused
// without a read past its end; whatever is read is written out again and destroyed.

#include "Files/IO/IO_Json.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Platform/MemoryManager.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] % 2 == 0) {
        CDS_Map map;
        map.ReadFromString(text.c_str());
        char* written = nullptr;
        map.WriteToString(&written);
        MemoryManager::Free(written);
    } else {
        const int32_t id = DsMap_ReadJsonString(text.c_str(), -1);
        char* json = nullptr;
        DsMap_WriteJsonString(id, &json);
        MemoryManager::Free(json);
    }
    DS_FreeAll();
    return 0;
}
