// Interim name registry of the object model: a name map of its own until the variable registry
// takes over this lookup.
#include "Files/Code/Code_SlotNames.h"

#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"

namespace {
// Names and their copies live until the process ends.
CHashMap<const char*, int32_t>& Names()
{
    static auto* names = new CHashMap<const char*, int32_t>(128);
    return *names;
}
int32_t g_nextId = 100000;
} // namespace

int32_t Object_SlotIdForName(const char* name, bool create)
{
    if (name == nullptr)
        return -1;
    if (auto* e = Names().Find(name))
        return e->value;
    if (!create)
        return -1;
    char* copy = KKStrDup(name);
    if (copy == nullptr || Names().Insert(copy, g_nextId) == nullptr) {
        MemoryManager::Free(copy);
        return -1;
    }
    return g_nextId++;
}
