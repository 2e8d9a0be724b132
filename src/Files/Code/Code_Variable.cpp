#include "Files/Code/Code_Variable.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Variable_BuiltInTable.h"
#include "Platform/ByteReader.h"
#include "Platform/MemoryManager.h"

#include <cstring>
#include <vector>

VariableNameMap* g_pVariableNameMap = nullptr;
VariableNameArray g_VariableNames = {0, 0, 8, nullptr};
VariableNameArray g_VariableLoadNames = {0, 0, 8, nullptr};
char** g_OldVariableNames = nullptr;
int32_t g_OldVariableCount = 0;
CodeLocals* g_CodeLocals = nullptr;
int32_t g_CodeLocalsCount = 0;

namespace {
constexpr int32_t NAME_MAP_CAPACITY = 128;
constexpr int32_t NAME_ARRAY_STEP = 8;
// Initial capacities come from counts in the game file; they only size the first allocation.
constexpr int32_t NAME_ARRAY_MAX_INITIAL = 1 << 20;
// Ids patched into bytecode keep 27 bits.
constexpr int32_t VARIABLE_ID_LIMIT = 1 << 27;

// A replaced key's copy is freed; the new element keeps its own.
void FreeReplacedKey(const char* key, int32_t /*value*/)
{
    MemoryManager::Free(const_cast<char*>(key));
}

void FreeNameMap()
{
    if (g_pVariableNameMap == nullptr)
        return;
    const VariableNameMap::Element* elements = g_pVariableNameMap->Elements();
    for (int32_t i = 0; i < g_pVariableNameMap->Capacity(); ++i) {
        if (elements[i].hash != 0)
            MemoryManager::Free(const_cast<char*>(elements[i].key));
    }
    delete g_pVariableNameMap;
    g_pVariableNameMap = nullptr;
}

VariableNameMap& NameMap()
{
    if (g_pVariableNameMap == nullptr) {
        g_pVariableNameMap = new VariableNameMap(NAME_MAP_CAPACITY);
        g_pVariableNameMap->SetReplaceCallback(FreeReplacedKey);
    }
    return *g_pVariableNameMap;
}

int32_t MapFind(const char* name)
{
    if (g_pVariableNameMap == nullptr)
        return -1;
    const VariableNameMap::Element* element = g_pVariableNameMap->Find(name);
    return element != nullptr ? element->value : -1;
}

void MapInsert(const char* name, int32_t id)
{
    char* copy = KKStrDup(name);
    if (copy != nullptr && NameMap().Insert(copy, id) == nullptr)
        MemoryManager::Free(copy);
}

void FreeNameArray(VariableNameArray& array)
{
    for (int32_t i = 0; i < array.count; ++i)
        MemoryManager::Free(array.data[i]);
    MemoryManager::Free(array.data);
    array = {0, 0, NAME_ARRAY_STEP, nullptr};
}

void ResetNameArray(VariableNameArray& array, int32_t capacity)
{
    FreeNameArray(array);
    if (capacity <= 0)
        return;
    if (capacity > NAME_ARRAY_MAX_INITIAL)
        capacity = NAME_ARRAY_MAX_INITIAL;
    array.data = static_cast<char**>(MemoryManager::Alloc(uint64_t(capacity) * sizeof(char*), "cArray", 301, true));
    if (array.data != nullptr)
        array.capacity = capacity;
}

// Makes room for entries up to position (growing by whole steps); new entries are null.
bool ReserveNameArray(VariableNameArray& array, int32_t position)
{
    if (position < array.capacity)
        return true;
    const int32_t capacity = array.capacity + ((position - array.capacity) / array.step + 1) * array.step;
    auto* data =
        static_cast<char**>(MemoryManager::ReAlloc(array.data, uint64_t(capacity) * sizeof(char*), "cArray", 301));
    if (data == nullptr)
        return false;
    std::memset(data + array.capacity, 0, size_t(capacity - array.capacity) * sizeof(char*));
    array.data = data;
    array.capacity = capacity;
    return true;
}

// Stores a copy of the name at position (extending the count past it); -1 when no room.
int32_t PutName(VariableNameArray& array, int32_t position, const char* name)
{
    if (!ReserveNameArray(array, position))
        return -1;
    char* copy = KKStrDup(name);
    if (copy == nullptr)
        return -1;
    array.data[position] = copy;
    if (position >= array.count)
        array.count = position + 1;
    return position;
}

int32_t FindFirstHole(const VariableNameArray& array)
{
    for (int32_t i = 0; i < array.count; ++i) {
        if (array.data[i] == nullptr)
            return i;
    }
    return array.count;
}

void FreeOlderNames()
{
    for (int32_t i = 0; i < g_OldVariableCount; ++i)
        MemoryManager::Free(g_OldVariableNames[i]);
    MemoryManager::Free(g_OldVariableNames);
    g_OldVariableNames = nullptr;
    g_OldVariableCount = 0;
}

// Appends a copy of the name to the older-bytecode list; its position, or -1 when there was no room.
int32_t AppendOlderName(const char* name)
{
    if (g_OldVariableCount >= VARIABLE_ID_LIMIT - VARIABLE_ID_BASE)
        return -1;
    char* copy = KKStrDup(name);
    auto* names = static_cast<char**>(MemoryManager::ReAlloc(
        g_OldVariableNames, uint64_t(g_OldVariableCount + 1) * sizeof(char*), "Code_Variable", 76));
    if (copy == nullptr || names == nullptr) {
        MemoryManager::Free(copy);
        return -1;
    }
    g_OldVariableNames = names;
    g_OldVariableNames[g_OldVariableCount] = copy;
    return g_OldVariableCount++;
}

// Adds a new name at position and to the map; its id, or -1 when there was no room. Older bytecode
// names its ids through the older list, which the load filled densely up to the name table's end: a
// name made while the game runs joins it there, so that it has a name too.
int32_t AddNewName(int32_t position, const char* name)
{
    if (position >= VARIABLE_ID_LIMIT - VARIABLE_ID_BASE || PutName(g_VariableNames, position, name) < 0)
        return -1;
    const int32_t id = VARIABLE_ID_BASE + position;
    MapInsert(name, id);
    if (!g_CodeTables.newerBytecode && position == g_OldVariableCount)
        AppendOlderName(name);
    return id;
}

// Every name of the code locals table, record after record: one block that the records point into.
std::vector<const char*> s_codeLocalNames;
} // namespace

void Variable_FreeCodeLocals()
{
    MemoryManager::Free(g_CodeLocals);
    g_CodeLocals = nullptr;
    g_CodeLocalsCount = 0;
    s_codeLocalNames.clear();
    s_codeLocalNames.shrink_to_fit();
}

namespace {
// Reads the locals section word by word, resolving names in the game file.
struct LocalsReader {
    const uint8_t* data;
    size_t length;
    size_t position = 0;

    bool Word(uint32_t* value)
    {
        if (length - position < 4)
            return false;
        std::memcpy(value, data + position, 4);
        position += 4;
        return true;
    }

    // Room for count records of the given size in what is left.
    bool Fits(uint32_t count, size_t recordSize) const { return count <= (length - position) / recordSize; }

    // The game-file text at offset (null for 0); false when the text leaves the file.
    static bool Name(uint32_t offset, const char** text)
    {
        *text = nullptr;
        if (offset == 0)
            return true;
        const ByteReader file(g_CodeTables.fileBase, g_CodeTables.fileBase != nullptr ? g_CodeTables.fileSize : 0);
        *text = file.StoredCStringAt(offset);
        return *text != nullptr;
    }
};

bool ReadCodeLocals(LocalsReader& reader, CodeLocals& record)
{
    uint32_t count;
    uint32_t nameOffset;
    if (!reader.Word(&count) || !reader.Word(&nameOffset) || !LocalsReader::Name(nameOffset, &record.codeName) ||
        !reader.Fits(count, 8))
        return false;
    if (count == 0)
        return true;
    // The block was given room for every name the section can hold: it never moves while it fills.
    record.names = s_codeLocalNames.data() + s_codeLocalNames.size();
    for (uint32_t j = 0; j < count; ++j) {
        uint32_t slot;
        uint32_t localName;
        const char* name = nullptr;
        if (!reader.Word(&slot) || !reader.Word(&localName) || !LocalsReader::Name(localName, &name))
            return false;
        s_codeLocalNames.push_back(name);
        record.count = int32_t(j + 1);
    }
    return true;
}
} // namespace

void Variable_InitTables(int32_t loadCapacity, int32_t nameCapacity)
{
    ResetNameArray(g_VariableLoadNames, loadCapacity);
    ResetNameArray(g_VariableNames, nameCapacity);
    FreeOlderNames();
    FreeNameMap();
    NameMap();
}

int32_t Variable_FindOrAllocSlot(KKObjectBase* /*object*/, const char* name)
{
    if (name == nullptr)
        return -1;
    int32_t id = MapFind(name);
    if (id >= 0)
        return id;
    id = Variable_BuiltIn_Find(name);
    if (id >= 0)
        return id;
    return AddNewName(FindFirstHole(g_VariableNames), name);
}

int32_t Variable_FindSlot(KKObjectBase* /*object*/, const char* name)
{
    return Variable_FindSlotByName(name);
}

int32_t Variable_FindSlotByName(const char* name)
{
    return name != nullptr ? MapFind(name) : -1;
}

int32_t Variable_FindOrAddName(const char* name)
{
    if (name == nullptr)
        return -1;
    for (int32_t i = 0; i < g_VariableLoadNames.count; ++i) {
        const char* known = g_VariableLoadNames.data[i];
        if (known != nullptr && std::strcmp(known, name) == 0)
            return i;
    }
    int32_t id = MapFind(name);
    if (id >= 0)
        return id;
    id = Variable_BuiltIn_Find(name);
    if (id >= 0)
        return id;
    return AddNewName(g_VariableNames.count, name);
}

void Variable_AddName(const char* name, int32_t id)
{
    if (name == nullptr)
        return;
    MapInsert(name, id);
    if (id < VARIABLE_ID_BASE || id >= VARIABLE_ID_LIMIT)
        return;
    const int32_t position = id - VARIABLE_ID_BASE;
    if (position >= g_VariableNames.count || g_VariableNames.data[position] == nullptr)
        PutName(g_VariableNames, position, name);
}

const char* Variable_GetName(int32_t /*scope*/, int32_t id)
{
    if (id < VARIABLE_ID_BASE)
        return Variable_BuiltIn_GetName(id);
    const int32_t i = id - VARIABLE_ID_BASE;
    if (g_CodeTables.newerBytecode)
        return i < g_VariableNames.count ? g_VariableNames.data[i] : "<unknown variable>";
    return i < g_OldVariableCount ? g_OldVariableNames[i] : "<unknown variable>";
}

int32_t Variable_FindNameIndex(const char* name)
{
    if (name == nullptr)
        return -1;
    const int32_t builtin = Variable_BuiltIn_Find(name);
    if (builtin >= 0)
        return builtin;
    for (int32_t i = 0; i < g_OldVariableCount; ++i) {
        if (std::strcmp(g_OldVariableNames[i], name) == 0)
            return VARIABLE_ID_BASE + i;
    }
    const int32_t position = AppendOlderName(name);
    return position >= 0 ? VARIABLE_ID_BASE + position : -1;
}

int32_t Variable_FindIdForDebugger(const char* name, int32_t kind)
{
    if (name == nullptr)
        return -1;
    const int32_t builtin = Variable_BuiltIn_Find(name);
    if (builtin >= 0)
        return builtin;
    if (kind == 0 || kind == 1 || kind == 2 || kind == 4)
        return MapFind(name);
    return -1;
}

bool Variable_LoadCodeLocals(const uint8_t* data, size_t length)
{
    Variable_FreeCodeLocals();
    LocalsReader reader{data, data != nullptr ? length : 0};
    uint32_t codeCount;
    bool sound = reader.Word(&codeCount) && reader.Fits(codeCount, 8);
    if (sound && codeCount != 0) {
        g_CodeLocals = static_cast<CodeLocals*>(
            MemoryManager::Alloc(uint64_t(codeCount) * sizeof(CodeLocals), __FILE__, __LINE__, true));
        sound = g_CodeLocals != nullptr;
        // Each name takes 8 bytes of the section.
        s_codeLocalNames.reserve((reader.length - reader.position) / 8);
    }
    // Only whole records are kept: a damaged one is dropped with what it read.
    for (uint32_t i = 0; sound && i < codeCount; ++i) {
        sound = ReadCodeLocals(reader, g_CodeLocals[i]);
        if (sound)
            g_CodeLocalsCount = int32_t(i + 1);
        else
            g_CodeLocals[i] = {};
    }
    if (!sound)
        ErrorConsole->Output("The locals section of the function chunk is damaged after %d codes\n", g_CodeLocalsCount);
    return sound;
}

void Variable_FreeTables()
{
    FreeNameArray(g_VariableNames);
    FreeNameArray(g_VariableLoadNames);
    FreeNameMap();
    FreeOlderNames();
    Variable_FreeCodeLocals();
}
