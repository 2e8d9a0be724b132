#pragma once
// A list of script values in a saved game as the test games keep their globals: an s32 count, then
// each value in the saved value form.

#include "Files/Buffer/IBuffer.h"
#include "Files/Buffer/Buffer_Saved.h"

#include <cstddef>
#include <cstdint>
#include <vector>

inline bool WriteSavedValueList(IBuffer* stream, const std::vector<RValue>& values)
{
    if (stream->WriteNumber(BUFFER_S32, static_cast<double>(values.size())) != 0)
        return false;
    for (const RValue& v : values)
        if (!RValue_Write(&v, stream))
            return false;
    return true;
}

// At most `limit` values, counted as `what` in the error; the values read so far stay in the list
// (undefined where none was read yet) for the caller to free.
inline bool ReadSavedValueList(IBuffer* stream, int32_t limit, const char* what, std::vector<RValue>* values,
                               SavedError* error)
{
    int32_t count = 0;
    if (!Saved_ReadCount(stream, 4, limit, what, &count, error))
        return false;
    values->resize(static_cast<size_t>(count));
    for (RValue& v : *values)
        v.kind = KIND_UNDEFINED;
    for (RValue& v : *values)
        if (!RValue_Read(&v, stream, error))
            return false;
    return true;
}
