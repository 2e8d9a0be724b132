#include "Files/Script/Script_Main.h"

#include <cstring>

int32_t Script_Main_number = 0;
char** Script_Main_names = nullptr;

int32_t Script_Find(const char* name)
{
    if (name == nullptr || Script_Main_names == nullptr)
        return -1;
    for (int32_t i = Script_Main_number - 1; i >= 0; --i) {
        const char* stored = Script_Main_names[i];
        if (stored != nullptr && std::strcmp(stored, name) == 0)
            return i;
    }
    return -1;
}
