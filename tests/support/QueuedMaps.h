#pragma once
// The text under one key of every live ds_map that has it, in map order: what the asynchronous
// events queued so far carry (their "type", say). Clearing the queue is left to the caller.

#include "Files/Code/Code_Value.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Files/Support/Support_Data_Structures_Tables.h"

#include <string>
#include <vector>

inline std::vector<std::string> QueuedMapTexts(const char* key)
{
    std::vector<std::string> texts;
    int32_t count = 0;
    CDS_Map** maps = DsMapTable().Array(&count);
    RValue name{};
    KKSetString(&name, key);
    for (int32_t id = 0; id < count; ++id)
        if (maps[id] != nullptr)
            if (const DsMapEntry* entry = maps[id]->Find(name))
                texts.push_back(entry->value.pRefString->m_pText);
    RValue_Free(&name);
    return texts;
}
