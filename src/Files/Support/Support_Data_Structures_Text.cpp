/*
 * Turns script values into a byte stream with a hexadecimal text form, and reads them back.
 * Writing recurses through nested arrays and carries the path of arrays still open, so that a
 * cycle ends. Reading goes through one cursor that moves forward only in Take; once a read has
 * failed, the failure flag stays set and later reads fail too. The mode that DsTextReadMode
 * derives from the version fixes the byte layout of values, so it is handed down unchanged to
 * nested ones.
 */
#include "Files/Support/Support_Data_Structures_Text.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_String.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/GC_Context.h"
#include "Files/Support/Support_Stream.h"
#include "Platform/MemoryManager.h"

#include <cstring>
#include <vector>

namespace {
// Nested arrays deeper than this are refused when read and written as empty arrays.
constexpr int kMaxDepth = 64;

// The path holds just the arrays that enclose this value, not those already finished. An array
// shared by two siblings is therefore written in full twice, and only one inside itself is cut
// short.
void WriteValueAt(CStream* stream, const RValue* value, std::vector<const void*>* path)
{
    const uint32_t kind = RValue_Kind(*value);
    stream->WriteInteger(static_cast<int32_t>(kind));
    switch (kind) {
    case KIND_NUMBER:
    case KIND_BOOL:
        stream->WriteDouble(value->val);
        break;
    case KIND_STRING:
        stream->WriteString(value->pRefString != nullptr ? value->pRefString->m_pText : nullptr);
        break;
    case KIND_ARRAY: {
        RefDynamicArrayOfRValue* array = value->pArray;
        // An array that holds itself (or lies too deep) is written empty rather than forever.
        bool cycle = path->size() >= size_t(kMaxDepth);
        for (const void* seen : *path)
            cycle = cycle || seen == array;
        // The zero length keeps the record complete, so a reader gets an empty array here and
        // stays in step with what follows.
        if (array == nullptr || cycle) {
            stream->WriteInteger(0);
            break;
        }
        stream->WriteInteger(array->GetLength());
        path->push_back(array);
        for (int32_t i = 0; i < array->GetLength(); ++i)
            WriteValueAt(stream, array->GetItem(i), path);
        // Must match the push above; an array left on the path would make a later sibling that
        // shares it look like a cycle.
        path->pop_back();
        break;
    }
    // The raw 64 bits go out as they are; nothing they may refer to is written.
    case KIND_PTR:
    case KIND_INT64:
    case KIND_REF:
        stream->WriteInt64(value->v64);
        break;
    case KIND_UNDEFINED:
        break;
    case KIND_INT32:
        stream->WriteInteger(value->v32);
        break;
    // The kind is already in the stream and gets no payload, which is how modes 0 and 3 of
    // ReadValueAt take a kind they don't support.
    default:
        DebugConsole.Output("Attempting to WriteValue for unsupported type %d\n", static_cast<int>(value->kind));
        break;
    }
}
} // namespace

void WriteValue(CStream* stream, const RValue* value)
{
    std::vector<const void*> path;
    WriteValueAt(stream, value, &path);
}

void WriteValues(CStream* stream, const RValue* values, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        WriteValue(stream, &values[i]);
}

// Two numbers, for example, make 4 + 4 + 2 * (4 + 8) = 32 bytes, thus 64 hexadecimal digits.
char* DsValuesToText(int32_t version, const RValue* values, int32_t count)
{
    CStream stream;
    stream.WriteInteger(version);
    stream.WriteInteger(count);
    WriteValues(&stream, values, count);
    return DsStreamToText(&stream);
}

char* DsStreamToText(CStream* stream)
{
    char* text = nullptr;
    stream->ConvertToString(&text);
    return text;
}

DsTextReader::DsTextReader(const char* text) : m_stream(new CStream())
{
    m_stream->ConvertFromString(text != nullptr ? text : "");
}

DsTextReader::~DsTextReader()
{
    delete m_stream;
}

bool DsTextReader::Take(void* bytes, int64_t count)
{
    // Compares with the bytes left instead of adding to the position, so a huge count cannot
    // overflow the sum. A refused take copies nothing and leaves the position alone.
    if (m_failed || count < 0 || count > m_stream->GetSize() - m_position) {
        m_failed = true;
        return false;
    }
    if (count > 0)
        std::memcpy(bytes, m_stream->GetData() + m_position, size_t(count));
    m_position += count;
    return true;
}

bool DsTextReader::ReadInt32(int32_t* value)
{
    *value = 0;
    // Copies the bytes straight into the integer, which relies on the host being little-endian
    // like the stream.
    return Take(value, 4);
}

bool DsTextReader::ReadCount(int32_t* count, int32_t minBytes)
{
    if (!ReadInt32(count))
        return false;
    // The product is formed in 64 bits so it cannot wrap. With 20 bytes left and minBytes 4, a
    // count of 5 passes and 6 fails, which bounds later allocations and loops by the size of the
    // text.
    if (*count < 0 || int64_t(*count) * minBytes > m_stream->GetSize() - m_position) {
        m_failed = true;
        return false;
    }
    return true;
}

bool DsTextReader::ReadString(RValue* value)
{
    int32_t length = 0;
    if (!ReadCount(&length, 1))
        return false;
    // The extra zero byte ends the text, since KKSetString is given no length.
    std::vector<char> text(size_t(length) + 1, '\0');
    // ReadCount has just shown that these bytes exist, so the result needs no check.
    Take(text.data(), length);
    KKSetString(value, text.data());
    return true;
}

bool DsTextReader::ReadArray(RValue* value, int32_t length, int mode, int depth)
{
    RefDynamicArrayOfRValue* array = CreateArray();
    value->kind = KIND_ARRAY;
    // Attached before its items are read, so that ReadValue can release a half-filled array
    // through the outermost value.
    value->pArray = array;
    PushContextStack(array);
    bool ok = true;
    // A failed item ends the loop through the flag rather than a return, so the context stack is
    // still popped.
    for (int32_t i = 0; ok && i < length; ++i) {
        RValue* item = array->ItemForWrite(i);
        ok = item != nullptr && ReadValueAt(item, mode, depth + 1);
    }
    PopContextStack(1);
    return ok;
}

bool DsTextReader::ReadValueAt(RValue* value, int mode, int depth)
{
    RValue_SetUndefined(value);
    int32_t kind = 0;
    // The writer empties arrays at depth 64, so its own output stays within this limit in mode 0.
    if (depth > kMaxDepth || !ReadInt32(&kind)) {
        m_failed = true;
        return false;
    }
    // In mode 1 a value is a kind, a double and a string, whatever the kind. Both payloads must be
    // consumed to reach the next value; kinds other than string end up as the number.
    if (mode == 1) {
        double number = 0;
        if (!Take(&number, 8))
            return false;
        RValue text{};
        if (!ReadString(&text))
            return false;
        if (kind == KIND_STRING)
            *value = text;
        else {
            RValue_Free(&text);
            RValue_SetNumber(value, number);
        }
        return true;
    }
    switch (kind) {
    case KIND_NUMBER:
    case KIND_BOOL: {
        // A mode 2 boolean has no payload: reading eight bytes here would take them from the next
        // value.
        if (mode == 2 && kind == KIND_BOOL)
            break;
        double number = 0;
        if (!Take(&number, 8))
            return false;
        value->val = number;
        value->kind = uint32_t(kind);
        return true;
    }
    case KIND_STRING:
        return ReadString(value);
    case KIND_ARRAY: {
        int32_t length = 0;
        // Four bytes is the least an element can take: a kind in mode 0, a row length in the older
        // forms.
        if (!ReadCount(&length, 4))
            return false;
        if (mode == 0)
            return ReadArray(value, length, mode, depth);
        // Mode 3 flattens a single row: lengths 1 and 3 give one array of three items, while an
        // outer length of 2 gives an array of two row arrays. Mode 2 keeps the nesting even for
        // one row.
        if (mode == 3 && length == 1) {
            if (!ReadCount(&length, 4))
                return false;
            return ReadArray(value, length, mode, depth);
        }
        // Rows, each an array of its own.
        RefDynamicArrayOfRValue* rows = CreateArray();
        value->kind = KIND_ARRAY;
        value->pArray = rows;
        PushContextStack(rows);
        bool ok = true;
        for (int32_t r = 0; ok && r < length; ++r) {
            int32_t rowLength = 0;
            RValue* row = rows->ItemForWrite(r);
            // A row is itself an array one level down, so its items are read at depth + 2.
            ok = row != nullptr && ReadCount(&rowLength, 4) && ReadArray(row, rowLength, mode, depth + 1);
        }
        PopContextStack(1);
        return ok;
    }
    default:
        break;
    }
    if (mode == 2) {
        // The oldest form carries no payload for other kinds: the kind stays, with a zero payload
        // (undefined where that would be a reference without its record).
        if (kind >= 0 && kind <= int32_t(KIND_REF) && !RValue_IsRefKind(uint32_t(kind))) {
            value->v64 = 0;
            value->kind = uint32_t(kind);
        }
        return true;
    }
    switch (kind) {
    case KIND_PTR:
    case KIND_INT64:
    case KIND_REF: {
        int64_t payload = 0;
        if (!Take(&payload, 8))
            return false;
        value->v64 = payload;
        value->kind = uint32_t(kind);
        return true;
    }
    case KIND_UNDEFINED:
        return true;
    case KIND_INT32: {
        int32_t payload = 0;
        if (!Take(&payload, 4))
            return false;
        value->v64 = 0;
        value->v32 = payload;
        value->kind = KIND_INT32;
        return true;
    }
    default:
        // Not a failure: the value stays undefined and reading goes on right after the kind.
        DebugConsole.Output("Attempting to ReadValue for unsupported type %d\n", kind);
        return true;
    }
}

bool DsTextReader::ReadValue(RValue* value, int mode)
{
    if (ReadValueAt(value, mode, 0))
        return true;
    // Releases whatever was built before the failure, such as an array with some of its items.
    RValue_SetUndefined(value);
    return false;
}

int DsTextReadMode(int32_t version, int32_t base, bool legacy)
{
    // Checked before the legacy flag, so that flag cannot admit an unknown version. With base 100,
    // versions 101, 102 and 103 give modes 2, 3 and 0.
    if (version < base + 1 || version > base + 3)
        return -1;
    if (legacy)
        return 1;
    static const int kModes[] = {2, 3, 0};
    return kModes[version - base - 1];
}
