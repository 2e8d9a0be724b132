#pragma once
// The saved form of script values and of objects' variable lists in a binary buffer, used by saved
// games and by the records other subsystems keep in them. A value is its u32 kind word followed by
// its payload: f64 for numbers and bools, a NUL-terminated text for strings, an s32 length and the
// items for arrays, u64 for pointers, int64s and refs, s32 for int32s, nothing for other kinds.
//
// Saved bytes come from outside: every reader checks what it reads (kinds, lengths, depth, slot ids,
// the end of the data) and refuses a bad record with a reason, freeing whatever it had made.

#include <cstdint>
#include <string>

class IBuffer;
class KKObjectBase;
struct RValue;

// Structs: a plain struct is saved whole the first time a save meets it (its kind word with
// SAVED_STRUCT_FLAG, an s32 property count, then per property its name and saved value) and by
// its number among the structs met before (SAVED_STRUCT_SEEN_FLAG and an s32) after that, so
// that shared and cyclic structs come back shared. Other objects (instances, methods...) are saved
// as undefined; an object saved by its kind alone reads back as undefined.
constexpr uint32_t SAVED_STRUCT_FLAG = 0x01000000;
constexpr uint32_t SAVED_STRUCT_SEEN_FLAG = 0x02000000;

// One whole save or load: the structs it meets are numbered across every value written or read
// while it lives. Without one, each RValue_Write or RValue_Read numbers its own.
class SavedObjectSession {
public:
    SavedObjectSession();
    ~SavedObjectSession();
    SavedObjectSession(const SavedObjectSession&) = delete;
    SavedObjectSession& operator=(const SavedObjectSession&) = delete;

private:
    bool m_owner;
};

// Arrays and structs nest at most this deep in a saved value; a deeper or cyclic array is not
// saved.
constexpr int32_t SAVED_VALUE_MAX_DEPTH = 256;
// Saved slot ids lie below this (the width of a slot id in a variable reference).
constexpr int32_t SAVED_SLOT_ID_LIMIT = 1 << 27;

// Why a saved record was refused: the text of the first failure.
struct SavedError {
    std::string text;

    // Keeps the first text only; returns false so that readers can end with `return error->Fail(...)`.
    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool Failed() const { return !text.empty(); }
};

// Appends the saved form of the value. False when the buffer refuses a write or arrays nest deeper
// than SAVED_VALUE_MAX_DEPTH (the buffer then holds a partial value).
bool RValue_Write(const RValue* value, IBuffer* buffer);
// Reads one saved value at the buffer's position into the destination, which is released first.
// The kind word is stored as read, with flags 0; kinds without a payload read back with a null one.
// Kinds whose payload would be an address taken from the file (pointers, vectors, accessors,
// iterators, objects saved by their kind alone) read back undefined, their payload consumed.
// A bad or truncated value leaves the destination undefined with everything read for it freed, and
// gives false with the reason in error (which may be null).
bool RValue_Read(RValue* destination, IBuffer* buffer, SavedError* error = nullptr);
// Releases a value that RValue_Read made and nothing else holds yet, its arrays at once instead of
// at the collector's next pass. Leaves it undefined.
void RValue_FreeRead(RValue* value);

// An s32 read converted with KKGetInt32; -3 past the end of the data.
int32_t Buffer_ReadInt32(IBuffer* buffer);

// Checked typed reads for record readers: false, with the reason in error, when the data ends.
bool Saved_ReadInt32(IBuffer* buffer, int32_t* out, SavedError* error);
bool Saved_ReadUInt32(IBuffer* buffer, uint32_t* out, SavedError* error);
bool Saved_ReadFloat(IBuffer* buffer, float* out, SavedError* error);
bool Saved_ReadDouble(IBuffer* buffer, double* out, SavedError* error);
// A NUL-terminated text; false when the data ends before its terminator.
bool Saved_ReadString(IBuffer* buffer, std::string* out, SavedError* error);
// An s32 count of records that must lie in 0..limit and fit the data left when every record takes
// at least minimumBytes; what names the records in the reason.
bool Saved_ReadCount(IBuffer* buffer, int32_t minimumBytes, int32_t limit, const char* what, int32_t* out,
                     SavedError* error);
// Bytes between the buffer's position and the end of its data.
int64_t Saved_BytesLeft(const IBuffer* buffer);

// Appends an object's variable list: s32 count n (the entries of its property map, 0 without one),
// then per entry in map storage order the s32 slot id and the saved value. The value comes from the
// inline slot when the object has one for the id, else from the map cell. False as RValue_Write.
bool SavedVariables_Write(KKObjectBase* object, IBuffer* buffer);
// Reads a variable list into the object's slots (inline slot, else a map cell made with the object's
// default kind). Meant for an object that nothing else sees yet: on failure the entries read so far
// stay in it and the caller discards the object.
bool SavedVariables_Read(KKObjectBase* object, IBuffer* buffer, SavedError* error);
