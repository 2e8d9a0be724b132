/*
 * Turns script values and object variable lists into bytes and back. RValue_Write and RValue_Read
 * open a SavedObjectSession and hand over to the recursive WriteValue and ReadValue, which carry a
 * depth counter through arrays and structs. Both directions use the per-thread s_session, and
 * structs must be numbered in the same order on save and load for back references to match. The
 * checked Saved_ readers compare each field with the bytes left, and a refusal travels up as false
 * while SavedError keeps the reason.
 */
#include "Files/Buffer/Buffer_Saved.h"

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/Code_SlotNames.h"
#include "Files/Code/Code_Variable.h"
#include "Platform/MemoryManager.h"

#include <cstdarg>
#include <cstdio>
#include <unordered_map>
#include <vector>

namespace {
// Reads one fixed-size field into a scratch value; false when the data ends first.
bool ReadField(IBuffer* buffer, int32_t type, RValue* out, SavedError* error)
{
    // The size test comes first, so a field that is cut short is refused without calling Read.
    if (Saved_BytesLeft(buffer) >= BufferTypeSize(type) && buffer->Read(type, out) == 0)
        return true;
    if (error != nullptr)
        error->Fail("the saved data ends early");
    return false;
}

// The structs one save or load has met, numbered in the order they were met.
struct SessionTable {
    // The number stored here on a save equals the index into the read list on a load, because both
    // sides register a struct before they handle its properties.
    std::unordered_map<const KKObjectBase*, int32_t> written;
    std::vector<KKObjectBase*> read;
};
// Per thread, so a save or load on one thread does not disturb the numbering on another.
thread_local SessionTable* s_session = nullptr;

bool WriteValue(const RValue* value, IBuffer* buffer, int32_t depth);
bool ReadValue(RValue* destination, IBuffer* buffer, SavedError* error, int32_t depth);

// Kinds whose payload is an address (or an object saved by its kind alone).
bool CarriesAnAddress(uint32_t kind)
{
    switch (kind) {
    case KIND_PTR:
    case KIND_VEC3:
    case KIND_OBJECT:
    case KIND_VEC4:
    case KIND_VEC44:
    case KIND_ACCESSOR:
    case KIND_ITERATOR:
        return true;
    default:
        return false;
    }
}

bool IsPlainStruct(const KKObjectBase* object)
{
    return object != nullptr && object->m_objectKind == OBJECT_KIND_STRUCT;
}

// A plain struct in full the first time, by its number after that; any other object as undefined.
bool WriteObject(KKObjectBase* object, IBuffer* buffer, int32_t depth)
{
    if (!IsPlainStruct(object))
        return buffer->WriteNumber(BUFFER_U32, KIND_UNDEFINED) == 0;
    // The size is taken before the insertion, so the first struct gets 0 and the next 1.
    // Registering ahead of the properties is what ends cycles: a struct whose only property refers
    // to itself is written as a full struct with count 1, the property name, then the seen word
    // and number 0.
    const auto [seen, fresh] = s_session->written.try_emplace(object, static_cast<int32_t>(s_session->written.size()));
    if (!fresh)
        return buffer->WriteNumber(BUFFER_U32, KIND_OBJECT | SAVED_STRUCT_SEEN_FLAG) == 0 &&
               buffer->WriteNumber(BUFFER_S32, seen->second) == 0;
    PropertyMap* map = object->m_pProperties;
    const int32_t count = map != nullptr ? map->Count() : 0;
    if (depth >= SAVED_VALUE_MAX_DEPTH || buffer->WriteNumber(BUFFER_U32, KIND_OBJECT | SAVED_STRUCT_FLAG) != 0 ||
        buffer->WriteNumber(BUFFER_S32, count) != 0)
        return false;
    PropertyMap::Element* elements = count > 0 ? map->Elements() : nullptr;
    // A hash of 0 marks an unused cell. Counting the written entries ends the scan at the last
    // used one and keeps their number equal to the count already in the stream.
    for (int32_t i = 0, written = 0; written < count && i < map->Capacity(); ++i) {
        if (elements[i].hash == 0)
            continue;
        // Properties are saved by name, not by id, and ReadStruct looks the id up again, so the
        // ids need not be the same when the data is loaded.
        const int32_t id = elements[i].key;
        const char* name = Variable_GetName(0, id);
        if (buffer->WriteString(name != nullptr ? name : "") != 0 || !WriteValue(object->GetSlotRef(id), buffer, depth + 1))
            return false;
        ++written;
    }
    return true;
}

bool ReadStruct(RValue* destination, IBuffer* buffer, SavedError* error, int32_t depth)
{
    if (depth >= SAVED_VALUE_MAX_DEPTH)
        return error->Fail("saved values nest deeper than %d", SAVED_VALUE_MAX_DEPTH);
    int32_t count = 0;
    // Each property is at least a one-byte name and a kind word.
    if (!Saved_ReadCount(buffer, 5, INT32_MAX, "struct properties", &count, error))
        return false;
    // Numbered before its properties are read, so that they can refer back to it. A refused load
    // leaves it to the collector: nothing refers to it.
    KKObjectBase* object = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    s_session->read.push_back(object);
    for (int32_t i = 0; i < count; ++i) {
        std::string name;
        if (!Saved_ReadString(buffer, &name, error))
            return false;
        // An empty name becomes -1 without a lookup, so one test refuses both it and a failed
        // lookup.
        const int32_t id = name.empty() ? -1 : Object_SlotIdForName(name.c_str(), true);
        if (id < 0)
            return error->Fail("a saved struct property has no usable name");
        RValue* cell = object->GetSlotRef(id);
        if (cell == nullptr)
            return error->Fail("no storage for saved struct property %s", name.c_str());
        if (!ReadValue(cell, buffer, error, depth + 1))
            return false;
    }
    // Set only once every property has been read. Until then the destination stays undefined, as
    // ReadValue left it, so a refused struct is not exposed half filled.
    destination->pObj = object;
    destination->flags = 0;
    destination->kind = KIND_OBJECT;
    return true;
}

bool ReadSeenStruct(RValue* destination, IBuffer* buffer, SavedError* error)
{
    int32_t number = 0;
    if (!Saved_ReadInt32(buffer, &number, error))
        return false;
    // With two structs read so far, only 0 and 1 are valid. A struct still being read is already
    // in the list, which lets a property refer back to its owner.
    if (number < 0 || number >= static_cast<int32_t>(s_session->read.size()))
        return error->Fail("a saved value refers to struct %d, which the save has not held", number);
    destination->pObj = s_session->read[static_cast<size_t>(number)];
    destination->flags = 0;
    destination->kind = KIND_OBJECT;
    return true;
}

bool WriteValue(const RValue* value, IBuffer* buffer, int32_t depth)
{
    const uint32_t kind = value->kind & KIND_MASK;
    // Objects branch off before the kind word is written, because WriteObject chooses its own
    // word: flagged for a plain struct, undefined for anything else.
    if (kind == KIND_OBJECT)
        return WriteObject(value->pObj, buffer, depth);
    if (buffer->WriteNumber(BUFFER_U32, value->kind) != 0)
        return false;
    switch (kind) {
    case KIND_NUMBER:
    case KIND_BOOL:
        return buffer->WriteNumber(BUFFER_F64, value->val) == 0;
    case KIND_STRING:
        return buffer->WriteString(value->pRefString != nullptr ? value->pRefString->m_pText : nullptr) == 0;
    case KIND_ARRAY: {
        RefDynamicArrayOfRValue* array = value->pArray;
        // A null array is written with length 0, so it comes back as an empty array.
        const int32_t length = array != nullptr ? array->GetLength() : 0;
        // A cyclic array nests without end: the limit stops it as it stops any too deep nesting.
        if (depth >= SAVED_VALUE_MAX_DEPTH || buffer->WriteNumber(BUFFER_S32, length) != 0)
            return false;
        for (int32_t i = 0; i < length; ++i)
            if (!WriteValue(array->GetItem(i), buffer, depth + 1))
                return false;
        return true;
    }
    // A pointer's payload is written although ReadValue discards it; reader and writer must agree
    // on the eight bytes to stay in step.
    case KIND_PTR:
    case KIND_INT64:
    case KIND_REF:
        return buffer->WriteU64(static_cast<uint64_t>(value->v64)) == 0;
    case KIND_INT32:
        return buffer->WriteNumber(BUFFER_S32, value->v32) == 0;
    default:
        return true;
    }
}

bool ReadValue(RValue* destination, IBuffer* buffer, SavedError* error, int32_t depth)
{
    // Done up front because the early failure returns below rely on the destination already being
    // undefined.
    RValue_SetUndefined(destination);
    int32_t word = 0;
    if (!Saved_ReadInt32(buffer, &word, error))
        return false;
    const uint32_t kindWord = static_cast<uint32_t>(word);
    // The two flagged struct words are matched whole and ahead of the mask test, which would
    // refuse them for their high bits.
    if (kindWord == (KIND_OBJECT | SAVED_STRUCT_FLAG))
        return ReadStruct(destination, buffer, error, depth);
    if (kindWord == (KIND_OBJECT | SAVED_STRUCT_SEEN_FLAG))
        return ReadSeenStruct(destination, buffer, error);
    const uint32_t kind = kindWord & KIND_MASK;
    // Writers keep the high byte clear and only kinds up to 15 and the unset marker exist.
    if ((kindWord & ~KIND_MASK) != 0 || (kind > KIND_REF && kind != KIND_UNSET))
        return error->Fail("a saved value has the unknown kind word 0x%08X", kindWord);
    RValue field{};
    field.kind = KIND_UNDEFINED;
    bool read = true;
    RValue value{};
    value.kind = kindWord;
    switch (kind) {
    case KIND_NUMBER:
    case KIND_BOOL:
        read = ReadField(buffer, BUFFER_F64, &field, error);
        value.val = field.val;
        break;
    case KIND_STRING: {
        std::string text;
        if (!Saved_ReadString(buffer, &text, error))
            return false;
        KKSetString(destination, text.c_str());
        return true;
    }
    case KIND_ARRAY: {
        if (depth >= SAVED_VALUE_MAX_DEPTH)
            return error->Fail("saved arrays nest deeper than %d", SAVED_VALUE_MAX_DEPTH);
        int32_t length = 0;
        // An item takes at least its four-byte kind word, so a length of 1000 with 100 bytes left
        // is refused before memory is allocated for it.
        if (!Saved_ReadCount(buffer, 4, INT32_MAX, "array items", &length, error))
            return false;
        RefDynamicArrayOfRValue* array = CreateArray();
        if (length > 0) {
            // Zero-filled items are the number 0 and need no release if the read stops early.
            auto* items = static_cast<RValue*>(
                MemoryManager::Alloc(static_cast<uint64_t>(length) * sizeof(RValue), __FILE__, __LINE__, true));
            if (items == nullptr) {
                KKObjectBase::FreeObject(array, false);
                return error->Fail("no memory for a saved array of %d items", length);
            }
            array->m_pItems = items;
            array->m_length = length;
            array->m_capacity = length;
        }
        // The destination takes the array before its items are read, so that a failure further
        // down can release the array and the items read so far through RValue_FreeRead.
        destination->pArray = array;
        destination->flags = 0;
        destination->kind = KIND_ARRAY;
        for (int32_t i = 0; i < length; ++i) {
            if (!ReadValue(array->GetItem(i), buffer, error, depth + 1)) {
                RValue_FreeRead(destination);
                return false;
            }
        }
        return true;
    }
    case KIND_PTR:
    case KIND_INT64:
    case KIND_REF:
        read = ReadField(buffer, BUFFER_U64, &field, error);
        value.v64 = field.v64;
        break;
    case KIND_INT32:
        read = ReadField(buffer, BUFFER_S32, &field, error);
        // The whole 64-bit payload is cleared first, since the 32-bit store sets only part of it.
        value.v64 = 0;
        value.v32 = field.v32;
        break;
    default:
        break;
    }
    // Released ahead of the test so that the failed and the successful path both pass through it.
    RValue_Free(&field);
    if (!read)
        return false;
    // This comes after the payload has been read, or the next value would start at the wrong
    // offset: a saved pointer uses 4 + 8 = 12 bytes even though its value is dropped.
    if (CarriesAnAddress(kind)) {
        // An address or object from a file must never reach the game: such values load undefined.
        value.v64 = 0;
        value.kind = KIND_UNDEFINED;
    }
    *destination = value;
    return true;
}
} // namespace

bool SavedError::Fail(const char* format, ...)
{
    // The innermost reader fails first, so its specific reason survives when callers further out
    // also report a failure.
    if (!text.empty())
        return false;
    // vsnprintf cuts a reason longer than 255 characters, which can happen when it quotes a
    // property name read from the data.
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    text = line;
    return false;
}

// Sessions on one thread may nest. Only the one that finds no table creates it and later deletes
// it; the inner ones share it, so numbering continues across their values.
SavedObjectSession::SavedObjectSession() : m_owner(s_session == nullptr)
{
    if (m_owner)
        s_session = new SessionTable();
}

SavedObjectSession::~SavedObjectSession()
{
    if (!m_owner)
        return;
    delete s_session;
    s_session = nullptr;
}

bool RValue_Write(const RValue* value, IBuffer* buffer)
{
    // Joins the session the caller holds, or opens one for this value alone. WriteObject uses
    // s_session without a null test, so one must exist before WriteValue runs.
    SavedObjectSession session;
    return value != nullptr && buffer != nullptr && WriteValue(value, buffer, 0);
}

bool RValue_Read(RValue* destination, IBuffer* buffer, SavedError* error)
{
    // The inner readers call error->Fail without testing for null, so a caller that passes no
    // error gets a local one whose text is dropped.
    SavedError ignored;
    if (error == nullptr)
        error = &ignored;
    if (destination == nullptr)
        return error->Fail("no value to read into");
    if (buffer == nullptr) {
        RValue_SetUndefined(destination);
        return error->Fail("no saved data");
    }
    SavedObjectSession session;
    return ReadValue(destination, buffer, error, 0);
}

void RValue_FreeRead(RValue* value)
{
    // A count above 1 means something else holds the array too; it then gets the ordinary release
    // below and its items are left alone.
    if (RValue_Kind(*value) == KIND_ARRAY && value->pArray != nullptr && value->pArray->GetRefCount() <= 1) {
        RefDynamicArrayOfRValue* array = value->pArray;
        // Items go first, while the array can still be walked, so nested arrays are freed at once
        // as well.
        for (int32_t i = 0; i < array->GetLength(); ++i)
            RValue_FreeRead(array->GetItem(i));
        KKObjectBase::FreeObject(array, false);
        // The fields are reset by hand because the array is already gone; RValue_SetUndefined
        // would try to release it again.
        value->v64 = 0;
        value->flags = 0;
        value->kind = KIND_UNDEFINED;
        return;
    }
    RValue_SetUndefined(value);
}

int32_t Buffer_ReadInt32(IBuffer* buffer)
{
    RValue field{};
    field.kind = KIND_UNDEFINED;
    buffer->Read(BUFFER_S32, &field);
    const int32_t value = KKGetInt32(&field, 0);
    RValue_Free(&field);
    return value;
}

int64_t Saved_BytesLeft(const IBuffer* buffer)
{
    // Computed in 64 bits and held at 0, because a string read can leave the position past the
    // end: size 10 with position 11 gives 0, not -1.
    const int64_t left = static_cast<int64_t>(buffer->m_Size) - buffer->m_Position;
    return left > 0 ? left : 0;
}

bool Saved_ReadInt32(IBuffer* buffer, int32_t* out, SavedError* error)
{
    RValue field{};
    field.kind = KIND_UNDEFINED;
    const bool read = ReadField(buffer, BUFFER_S32, &field, error);
    *out = read ? field.v32 : 0;
    return read;
}

bool Saved_ReadUInt32(IBuffer* buffer, uint32_t* out, SavedError* error)
{
    RValue field{};
    field.kind = KIND_UNDEFINED;
    // The result is taken from the 64-bit field, as a value above 2147483647 does not fit the
    // signed 32-bit one.
    const bool read = ReadField(buffer, BUFFER_U32, &field, error);
    *out = read ? static_cast<uint32_t>(field.v64) : 0;
    return read;
}

bool Saved_ReadFloat(IBuffer* buffer, float* out, SavedError* error)
{
    RValue field{};
    field.kind = KIND_UNDEFINED;
    const bool read = ReadField(buffer, BUFFER_F32, &field, error);
    *out = read ? static_cast<float>(field.val) : 0.0f;
    return read;
}

bool Saved_ReadDouble(IBuffer* buffer, double* out, SavedError* error)
{
    RValue field{};
    field.kind = KIND_UNDEFINED;
    const bool read = ReadField(buffer, BUFFER_F64, &field, error);
    *out = read ? field.val : 0.0;
    return read;
}

bool Saved_ReadString(IBuffer* buffer, std::string* out, SavedError* error)
{
    // Cleared first, so a failed read leaves an empty text and not the previous one.
    out->clear();
    RValue field{};
    field.kind = KIND_UNDEFINED;
    // The buffer's string read takes the rest of the data when no terminator follows; the position
    // then lies past the end.
    const bool read =
        Saved_BytesLeft(buffer) > 0 && buffer->Read(BUFFER_STRING, &field) == 0 && buffer->m_Position <= buffer->m_Size;
    if (read && RValue_Kind(field) == KIND_STRING && field.pRefString != nullptr &&
        field.pRefString->m_pText != nullptr)
        out->assign(field.pRefString->m_pText, field.pRefString->m_length);
    // The characters have been copied into out by now, so the reference to the buffer's string can
    // go.
    RValue_Free(&field);
    if (!read && error != nullptr)
        error->Fail("the saved data ends inside a text");
    return read;
}

bool Saved_ReadCount(IBuffer* buffer, int32_t minimumBytes, int32_t limit, const char* what, int32_t* out,
                     SavedError* error)
{
    SavedError ignored;
    if (error == nullptr)
        error = &ignored;
    *out = 0;
    int32_t count = 0;
    if (!Saved_ReadInt32(buffer, &count, error))
        return false;
    // A negative count has to be refused before the size test, where its product would be negative
    // and pass.
    if (count < 0 || count > limit)
        return error->Fail("the saved count of %s (%d) is out of range", what, count);
    // Multiplied in 64 bits, since a large count would overflow 32. Three records of at least 8
    // bytes need 24, so they are refused when 20 are left. Passing proves only the minimum size;
    // the records still check their own fields.
    if (static_cast<int64_t>(count) * minimumBytes > Saved_BytesLeft(buffer))
        return error->Fail("the saved count of %s (%d) runs past the end of the data", what, count);
    *out = count;
    return true;
}

bool SavedVariables_Write(KKObjectBase* object, IBuffer* buffer)
{
    PropertyMap* map = object->m_pProperties;
    const int32_t count = map != nullptr ? map->Count() : 0;
    if (buffer->WriteNumber(BUFFER_S32, count) != 0)
        return false;
    if (count == 0)
        return true;
    PropertyMap::Element* elements = map->Elements();
    const int32_t capacity = map->Capacity();
    int32_t written = 0;
    for (int32_t i = 0; i < capacity && written < count; ++i) {
        if (elements[i].hash == 0)
            continue;
        const int32_t id = elements[i].key;
        // The slot id itself is stored here, unlike the names used for struct properties, so it
        // must mean the same variable at load time. A struct shared by two variables comes back
        // shared only if the caller holds a SavedObjectSession around the whole list.
        if (buffer->WriteNumber(BUFFER_S32, id) != 0 || !RValue_Write(object->GetSlotRef(id), buffer))
            return false;
        ++written;
    }
    return true;
}

bool SavedVariables_Read(KKObjectBase* object, IBuffer* buffer, SavedError* error)
{
    SavedError ignored;
    if (error == nullptr)
        error = &ignored;
    int32_t count = 0;
    // Each entry is at least a slot id and a kind word.
    if (!Saved_ReadCount(buffer, 8, INT32_MAX, "variables", &count, error))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        int32_t id = 0;
        if (!Saved_ReadInt32(buffer, &id, error))
            return false;
        // Checked before GetSlotRef sees it, as the id comes straight from the data; the highest
        // one accepted is 134217727.
        if (id < 0 || id >= SAVED_SLOT_ID_LIMIT)
            return error->Fail("a saved variable has the bad slot id %d", id);
        RValue* cell = object->GetSlotRef(id);
        if (cell == nullptr)
            return error->Fail("no storage for saved variable %d", id);
        // RValue_Read releases what the cell holds first, so if an id occurs twice the later value
        // replaces the earlier one.
        if (!RValue_Read(cell, buffer, error))
            return false;
    }
    return true;
}
