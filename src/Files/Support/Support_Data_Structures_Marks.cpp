#include "Files/Support/Support_Data_Structures_Marks.h"

#include "Files/Code/Code_Value.h"
#include "Files/Support/Support_Data_Structures_List.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Files/Support/Support_Data_Structures_Tables.h"

#include <cmath>
#include <cstdlib>

namespace {
// The id a marked value names. Only values that read as a number do; a string that does not
// (marks are not checked when set) names nothing rather than raising in the middle of a clear.
bool MarkedId(const RValue& value, int32_t* id)
{
    double number = 0;
    switch (RValue_Kind(value)) {
    case KIND_INT32:
    case KIND_REF:
        *id = value.v32;
        return true;
    case KIND_NUMBER:
    case KIND_BOOL:
        number = value.val;
        break;
    case KIND_INT64:
        number = static_cast<double>(value.v64);
        break;
    case KIND_STRING: {
        const char* text = value.pRefString != nullptr ? value.pRefString->m_pText : nullptr;
        if (text == nullptr || *text == '\0')
            return false;
        char* end = nullptr;
        number = std::strtod(text, &end);
        if (*end != '\0')
            return false;
        break;
    }
    default:
        return false;
    }
    if (!(number > -2147483649.0 && number < 2147483648.0))
        return false;
    *id = static_cast<int32_t>(number);
    return true;
}

void DestroyNestedList(int32_t id)
{
    const CDS_List* list = DsListTable().Get(id);
    if (list == nullptr || list->Clearing())
        return;
    delete DsListTable().Take(id);
}
} // namespace

void DsDestroyMarked(const RValue& value)
{
    int32_t id = 0;
    if ((value.kind & DS_MARKS) == 0 || !MarkedId(value, &id))
        return;
    DsMutexLock lock;
    if ((value.kind & DS_MARK_MAP) != 0) {
        const CDS_Map* map = DsMapTable().Get(id);
        if (map != nullptr && !map->Clearing())
            DsDestroyMap(id);
    } else
        DestroyNestedList(id);
}
