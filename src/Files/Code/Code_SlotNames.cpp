/*
 * Maps property names to registry slot ids; a null name gives -1, even with create.
 */
#include "Files/Code/Code_SlotNames.h"

#include "Files/Code/Code_Variable.h"

int32_t Object_SlotIdForName(const char* name, bool create)
{
    if (name == nullptr)
        return -1;
    return create ? Variable_FindOrAllocSlot(nullptr, name) : Variable_FindSlot(nullptr, name);
}
