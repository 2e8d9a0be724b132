#include "Files/Background/Asset/Background_Table.h"

#include <cstddef>
#include <cstring>

namespace {
const char kUndefinedName[] = "<undefined>";
} // namespace

BackgroundTable& Background_Table()
{
    static BackgroundTable table;
    return table;
}

CBackground* Background_Data(int32_t index)
{
    const std::vector<CBackground*>& records = Background_Table().records;
    if (index < 0 || static_cast<size_t>(index) >= records.size())
        return nullptr;
    return records[static_cast<size_t>(index)];
}

bool Background_Exists(int32_t index)
{
    return Background_Data(index) != nullptr;
}

const char* Background_GetName(int32_t index)
{
    if (!Background_Exists(index))
        return kUndefinedName;
    const char* name = Background_Table().names[static_cast<size_t>(index)];
    return name != nullptr ? name : kUndefinedName;
}

int32_t Background_Find(const char* name)
{
    if (name == nullptr)
        return -1;
    const BackgroundTable& table = Background_Table();
    for (size_t i = 0; i < table.records.size(); ++i)
        if (table.records[i] != nullptr && table.names[i] != nullptr && std::strcmp(table.names[i], name) == 0)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t Background_Count()
{
    return static_cast<int32_t>(Background_Table().records.size());
}
