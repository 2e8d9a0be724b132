/*
 * Every lookup goes through one table, a function-local static that is built on first use, so even
 * another file's static initialiser can bind to it.
 */
#include "Files/Background/Asset/Background_Table.h"

BackgroundTable& Background_Table()
{
    static BackgroundTable table;
    return table;
}

CBackground* Background_Data(int32_t index)
{
    return Background_Table().RecordAt(index);
}

bool Background_Exists(int32_t index)
{
    return Background_Data(index) != nullptr;
}

const char* Background_GetName(int32_t index)
{
    return Background_Table().NameOf(index);
}

int32_t Background_Find(const char* name)
{
    return Background_Table().IndexOf(name);
}

int32_t Background_Count()
{
    return Background_Table().SlotCount();
}
