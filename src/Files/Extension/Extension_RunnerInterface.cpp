/*
 * Gives native extension libraries access to the engine through a table of addresses. Most small
 * functions here adapt an engine routine to the signature a slot needs, adding null tests, size
 * clamps or locks; other slots point at engine routines directly. Extension_FillRunnerInterface
 * lays the addresses out in fixed order, and Extension_HandRunnerInterface builds such a table and
 * passes it to a library's initialisation export. A library finds an entry by its position alone,
 * so signatures and slot order have to stay as they are.
 */
#include "Files/Extension/Extension_RunnerInterface.h"

#include "Files/Base/Console.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Access.h"
#include "Files/Code/Code_Alloc.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Element.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/VM_Routines.h"
#include "Files/Extension/Support_DLLM.h"
#include "Files/IO/IO_AsyncRequest.h"
#include "Files/IO/IO_Http.h"
#include "Files/Script/Script_Main.h"
#include "Files/Function/Function_Resource_Sprite_Http.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/LoadSave.h"
#include "Files/Support/LoadSave_AllowList.h"
#include "Files/Support/Support_Base64.h"
#include "Files/Support/Support_Data_Structures_ListNative.h"
#include "Files/Support/Support_Data_Structures_Map_Engine.h"
#include "Files/Support/Support_Data_Structures_Tables.h"
#include "Host/Os/Clock.h"
#include "Host/Os/Files.h"
#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
constexpr size_t kDebugTextSize = 1024;

// A runner word the library may use as it likes (slot 54).
uint64_t s_libraryWord = 0;

// Formats into a fixed buffer, so longer text is cut to 1023 characters. Output and Error below
// keep the full length.
void DebugOutput(const char* format, ...)
{
    char text[kDebugTextSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    DebugConsole.Output("%s", text);
}

// Formats in two passes, the first only to measure. It consumes its argument list, hence the copy.
// "id %d" with 42 measures 5, and the second pass may write 6 bytes because the string also has
// room for its terminator. A failed measurement leaves a string of length 0.
std::string Formatted(const char* format, va_list args)
{
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

void Output(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = Formatted(format, args);
    va_end(args);
    // The text is already formatted, so it goes through "%s"; otherwise a percent sign in it would
    // be read as a new format. Error does the same.
    OutputConsole.Output("%s", text.c_str());
}

void Error(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = Formatted(format, args);
    va_end(args);
    KKError("%s", text.c_str());
}

// The table's sizes are 32-bit.
void* Alloc(int32_t size)
{
    // A negative size is treated as 0, since the conversion to size_t would turn -1 into the
    // largest possible size.
    return KKAlloc(static_cast<size_t>(size > 0 ? size : 0));
}

void* Realloc(void* block, int32_t size)
{
    return KKRealloc(block, static_cast<size_t>(size > 0 ? size : 0));
}

double ToRealChecked(const RValue* value)
{
    // A plain number is returned straight from the value; other kinds go through the general
    // conversion.
    return RValue_Kind(*value) == KIND_NUMBER ? value->val : RValue_ToReal(value);
}

void* ToPtr(const RValue* value)
{
    return reinterpret_cast<void*>(RValue_ToPtr(value));
}

void CopyValue(RValue* destination, const RValue* source)
{
    RValue_Copy(destination, source);
}

uint32_t GetKind(const RValue* value)
{
    return RValue_Kind(*value);
}

// Leaves the value undefined with its flags cleared, so the library can store into the same RValue
// again.
void Release(RValue* value)
{
    RValue_Free(value);
    RValue_SetUndefined(value);
    value->flags = 0;
}

// Replaces value by a new array of count numbers. A count of 0 or less gives an empty array and
// numbers is not read.
void CreateRealArray(RValue* value, int32_t count, const double* numbers)
{
    RefDynamicArrayOfRValue* array = CreateArray();
    for (int32_t i = 0; i < count; ++i)
        if (RValue* item = array->ItemForWrite(i))
            RValue_SetNumber(item, numbers[i]);
    // The old value is freed only after the copy, so numbers may lie in storage that the old value
    // owns.
    RValue_Free(value);
    RValue_SetUndefined(value);
    value->pArray = array;
    value->kind = KIND_ARRAY;
}

bool HttpRequest(const char* url, const char* method, const char* headers, const char* body, HttpProcessFunc process,
                 HttpCleanupFunc cleanup, void* userData, int32_t bodySize)
{
    return HTTP_Request(url, method, headers, body, process, cleanup, userData, bodySize, false);
}

// The library's name for the mutex is ignored. The library owns the object and gives it back
// through MutexDestroy.
Mutex* MutexCreate(const char*)
{
    return new Mutex("extension mutex");
}

// Accepts null, unlike MutexLock and MutexUnlock, which need a mutex from MutexCreate.
void MutexDestroy(Mutex* mutex)
{
    if (mutex == nullptr)
        return;
    mutex->Destroy();
    delete mutex;
}

void MutexLock(Mutex* mutex)
{
    mutex->Lock();
}

void MutexUnlock(Mutex* mutex)
{
    mutex->Unlock();
}

// Hands out a copy of the used bytes in a KKAlloc block that the library owns and frees through
// slot 6. An empty buffer gives true with a null pointer and size 0; for a bad index the result is
// false and both outputs stay untouched.
bool BufferCopyOut(int32_t index, void** data, int32_t* size)
{
    // Held over both the lookup and the copy, so the buffer cannot be removed or resized in
    // between by code that takes the same mutex.
    MutexGuard lock(*g_pBufferMutex);
    IBuffer* buffer = GetIBuffer(index);
    if (buffer == nullptr)
        return false;
    *data = nullptr;
    *size = 0;
    if (buffer->m_UsedSize > 0) {
        *data = KKAlloc(static_cast<size_t>(buffer->m_UsedSize));
        std::memcpy(*data, buffer->m_pData, static_cast<size_t>(buffer->m_UsedSize));
        *size = buffer->m_UsedSize;
    }
    return true;
}

// Copies size bytes from data into the buffer at offset, under the same lock as BufferCopyOut. A
// bad index returns -1, otherwise the result is that of CopyMemoryToBuffer.
int32_t BufferCopyIn(int32_t index, int32_t offset, const void* data, int32_t size, bool grow, bool wrap)
{
    MutexGuard lock(*g_pBufferMutex);
    IBuffer* buffer = GetIBuffer(index);
    if (buffer == nullptr)
        return -1;
    return CopyMemoryToBuffer(buffer, static_cast<const uint8_t*>(data), size, 0, size, offset, grow, wrap, false);
}

int32_t ListCreate()
{
    return CreateDsList();
}

void MapAddList(int32_t map, const char* key, int32_t list)
{
    // Both ids are tested first; if either does not name a live structure of its kind, nothing is
    // added and no error is raised.
    if (DsExists(map, DS_KIND_MAP) && DsExists(list, DS_KIND_LIST))
        DsMapAddList(map, key, list);
}

bool ResolveBundleName(char* out, int32_t size, const char* name)
{
    // A negative size is passed on as 0. The test of size comes before the read of out[0], because
    // with no room there is no character to look at. An empty path counts as failure, here and in
    // ResolveSaveName.
    LoadSave_ResolveBundlePath(out, static_cast<size_t>(size > 0 ? size : 0), name);
    return size > 0 && out[0] != '\0';
}

bool ResolveSaveName(char* out, int32_t size, const char* name)
{
    LoadSave_ResolveSavePath(out, static_cast<size_t>(size > 0 ? size : 0), name);
    return size > 0 && out[0] != '\0';
}

bool Base64EncodeChecked(const void* data, int32_t length, char* out, int32_t outSize)
{
    // Each started group of three bytes takes four characters, and one more group of four is
    // required as spare room. Ten bytes make 4 groups: an outSize of 20 passes (20 / 4 - 1 = 4),
    // while 19 is refused (4 - 1 = 3).
    if (length < 0 || outSize < 4 || outSize / 4 - 1 < (length + 2) / 3)
        return false;
    Base64_Encode(data, length, out);
    return true;
}

void AllowReadDirectory(const char* path)
{
    // A directory already covered by an entry is not added again, so repeated calls do not grow
    // the list. The true marks the entry as a prefix; the two file functions below pass false.
    if (!AllowList_MatchPrefix(LoadSave_ReadAllowList, path))
        AllowList_Add(LoadSave_ReadAllowList, path, true);
}

void AllowWriteDirectory(const char* path)
{
    if (!AllowList_MatchPrefix(LoadSave_WriteAllowList, path))
        AllowList_Add(LoadSave_WriteAllowList, path, true);
}

void AllowReadFile(const char* path)
{
    if (!AllowList_Match(LoadSave_ReadAllowList, path))
        AllowList_Add(LoadSave_ReadAllowList, path, false);
}

void AllowWriteFile(const char* path)
{
    if (!AllowList_Match(LoadSave_WriteAllowList, path))
        AllowList_Add(LoadSave_WriteAllowList, path, false);
}

bool IsReadDirectoryAllowed(const char* path)
{
    return AllowList_MatchPrefix(LoadSave_ReadAllowList, path);
}

bool IsWriteAllowed(const char* path)
{
    return AllowList_Match(LoadSave_WriteAllowList, path);
}

// Unlike AllowReadDirectory and AllowReadFile, this adds the entry without looking for an existing
// one, and the library chooses whether it is a prefix.
void AddRead(const char* path, bool prefix)
{
    AllowList_Add(LoadSave_ReadAllowList, path, prefix);
}

void MapAddBool(int32_t map, const char* key, bool value)
{
    DsMapAddBoolChecked(map, key, value);
}

void MapDestroyLocked(int32_t map)
{
    // The lock lasts to the end of the function, so it covers the whole destruction.
    DsMutexLock ds;
    DestroyDsMap(map);
}

// The live object of a value that holds a struct; null otherwise.
KKObjectBase* StructOf(const RValue* value)
{
    // The order of the tests matters: pObj is meaningful only once the kind is known to be an
    // object. The struct functions below use this check, so the adders do nothing for a target
    // that holds no live struct.
    if (value == nullptr || RValue_Kind(*value) != KIND_OBJECT || value->pObj == nullptr || !value->pObj->IsLive())
        return nullptr;
    return value->pObj;
}

void StructCreate(RValue* value)
{
    KKCreateStruct(value);
}

void StructAddBool(RValue* target, const char* name, bool value)
{
    if (KKObjectBase* object = StructOf(target))
        object->AddBool(name, value, 0);
}

void StructAddReal(RValue* target, const char* name, double value)
{
    if (KKObjectBase* object = StructOf(target))
        object->AddReal(name, value, 0);
}

// The integer is stored as a real, not as an int64; StructAddInt64 keeps the full 64-bit type. The
// table lists this function twice, in slots 78 and 89.
void StructAddInt(RValue* target, const char* name, int32_t value)
{
    if (KKObjectBase* object = StructOf(target))
        object->AddReal(name, static_cast<double>(value), 0);
}

void StructAddRValue(RValue* target, const char* name, const RValue* value)
{
    if (KKObjectBase* object = StructOf(target))
        object->Add(name, value, 0);
}

void StructAddString(RValue* target, const char* name, const char* text)
{
    if (KKObjectBase* object = StructOf(target))
        object->AddString(name, text, 0);
}

void StructAddInt64(RValue* target, const char* name, int64_t value)
{
    if (KKObjectBase* object = StructOf(target))
        object->AddInt64(name, value, 0);
}

// Returns a pointer to the struct's property itself and not to a copy, or null when the target is
// no live struct or lacks the name.
RValue* StructGetMember(RValue* target, const char* name)
{
    KKObjectBase* object = StructOf(target);
    return object != nullptr && object->HasProperty(name) ? object->FindProperty(name) : nullptr;
}

// On entry *count is the room in names, on return the number stored; the result is the total
// number of properties. With 5 properties and *count 3, three names are stored, *count stays 3 and
// 5 is returned. With names null, *count becomes 0, so a library that asks for the total first
// must set *count again before the second call.
int32_t StructGetKeys(RValue* target, const char** names, int32_t* count)
{
    KKObjectBase* object = StructOf(target);
    const int32_t capacity = count != nullptr ? *count : 0;
    if (object == nullptr || object->m_pProperties == nullptr) {
        if (count != nullptr)
            *count = 0;
        return 0;
    }
    const PropertyMap& map = *object->m_pProperties;
    int32_t total = 0;
    int32_t stored = 0;
    for (int32_t i = 0; i < map.Capacity(); ++i) {
        const PropertyMap::Element& element = map.Elements()[i];
        // A hash of 0 marks an unused place in the table. The names come in table order, which
        // need not be the order in which they were added.
        if (element.hash == 0)
            continue;
        ++total;
        if (names != nullptr && stored < capacity)
            names[stored++] = Variable_GetName(0, element.key);
    }
    if (count != nullptr)
        *count = stored;
    return total;
}

RValue* GetStruct(RValue* args, int32_t index)
{
    // Tests only the kind, not whether the object is live as StructOf does. The result points into
    // args, so it is valid only as long as the arguments are. The error counts from 1: index 0 is
    // reported as argument 1.
    if (RValue_Kind(args[index]) == KIND_OBJECT)
        return &args[index];
    KKError("%s argument %d incorrect type (%s) expecting a struct (object)",
            g_pCurrentFunction != nullptr ? g_pCurrentFunction->name : "extension function", index + 1,
            RValue_KindName(&args[index]));
    return nullptr;
}

int32_t BufferPosition(IBuffer* buffer)
{
    return buffer != nullptr ? buffer->m_Position : 0;
}

void* BufferData(IBuffer* buffer)
{
    return buffer != nullptr ? buffer->m_pData : nullptr;
}

const char* SaveDirectory()
{
    // Static, so that the returned pointer outlives the call. The next call overwrites the text,
    // so a library that wants to keep it must copy it.
    static std::string directory;
    directory = LoadSave_SaveDirectory();
    return directory.c_str();
}

// Turns a function of any signature into a plain pointer for the table. The signature is lost
// here, so nothing checks that a library calls the slot with the right one.
template <typename F> void* Address(F function)
{
    return reinterpret_cast<void*>(function);
}
} // namespace

void Extension_FillRunnerInterface(KKRunnerInterface* table)
{
    // The position is the contract: inserting or removing an entry shifts all later ones. Slot 31
    // is null and holds its place so that Function_Find stays at 32. Too many entries do not
    // compile, but with too few the last slots would silently be null.
    void* const slots[RUNNER_INTERFACE_SLOTS] = {
        Address(DebugOutput),
        Address(Output),
        Address(Message_Box),
        Address(Error),
        Address(Alloc),
        Address(Realloc),
        Address(KKFree),
        Address(KKStrDup),
        // 8: argument getters
        Address(KKGetBool),
        Address(KKGetFloat),
        Address(KKGetReal),
        Address(KKGetInt32),
        Address(KKGetUint32),
        Address(KKGetInt64),
        Address(KKGetPtr),
        Address(KKGetPtrOrInt),
        Address(KKGetString),
        // 17: conversions and values
        Address(RValue_ToBool),
        Address(ToRealChecked),
        Address(ToPtr),
        Address(RValue_ToInt64),
        Address(RValue_ToInt32),
        Address(RValue_ToHash),
        Address(RValue_SetElement),
        Address(RValue_GetElement),
        Address(CopyValue),
        Address(GetKind),
        Address(Release),
        Address(KKSetString),
        Address(CreateRealArray),
        Address(Script_FindName),
        nullptr,
        Address(Function_Find),
        // 33: HTTP and sprites loaded from URLs
        Address(HTTP_Get),
        Address(HTTP_Post),
        Address(HttpRequest),
        Address(Sprite_AddHttpComplete),
        Address(Sprite_AddHttpCleanup),
        Address(Sprite_AddAsyncSlot),
        // 39: time and locks
        Address(Timing_Time),
        Address(Timing_Sleep),
        Address(MutexCreate),
        Address(MutexDestroy),
        Address(MutexLock),
        Address(MutexUnlock),
        // 45: events, maps and buffers
        Address(Async_QueueMapEvent),
        Address(Async_QueueMapEventWithBuffer),
        Address(CreateDsMap),
        Address(DsMapAddDouble),
        Address(DsMapAddString),
        Address(DsMapAddInt64),
        Address(BufferCopyOut),
        Address(BufferCopyIn),
        Address(CreateBuffer),
        &s_libraryWord,
        AsyncRequest_IdCounter(),
        Address(ListCreate),
        Address(MapAddList),
        Address(DsListAddMap),
        Address(DsMapClear),
        Address(DsListClear),
        // 61: files
        Address(LoadSave_BundleFileExists),
        Address(ResolveBundleName),
        Address(LoadSave_SaveFileExists),
        Address(ResolveSaveName),
        Address(Base64EncodeChecked),
        Address(DsListAddInt64),
        Address(AllowReadDirectory),
        Address(AllowReadFile),
        Address(AllowWriteDirectory),
        Address(AllowWriteFile),
        Address(RValue_KindName),
        // 72: maps and structs
        Address(MapAddBool),
        Address(DsMapAddRValue),
        Address(MapDestroyLocked),
        Address(StructCreate),
        Address(StructAddBool),
        Address(StructAddReal),
        Address(StructAddInt),
        Address(StructAddRValue),
        Address(StructAddString),
        Address(IsReadDirectoryAllowed),
        Address(IsWriteAllowed),
        Address(AddRead),
        Address(DirectoryExists),
        Address(GetIBuffer),
        Address(BufferPosition),
        Address(BufferData),
        Address(SaveDirectory),
        Address(StructAddInt),
        Address(StructAddInt64),
        Address(StructGetMember),
        Address(StructGetKeys),
        Address(GetStruct),
    };
    // The copy below is raw bytes, so the local array and the table must have the same size.
    static_assert(sizeof slots == sizeof(KKRunnerInterface));
    std::memcpy(table->slots, slots, sizeof slots);
}

void Extension_HandRunnerInterface(const DLL_RFunction* initialise)
{
    if (initialise == nullptr || initialise->module == nullptr || initialise->entryPoint == nullptr)
        return;
    // The table lives on the stack and is gone when this function returns, so a library has to
    // copy what it needs during the call. The size passed along tells it how many bytes of table
    // there are.
    KKRunnerInterface table;
    Extension_FillRunnerInterface(&table);
    using Initialise = void (*)(const KKRunnerInterface*, unsigned long long);
    reinterpret_cast<Initialise>(initialise->entryPoint)(&table, sizeof table);
}
