/*
 * Hands script values to RValue_Write and RValue_Read, and turns a failed read into the reader's
 * own failure, so values and plain fields fail alike.
 */
#include "Files/Object/Object_InstanceSave_Value.h"

#include "Files/Buffer/Buffer_Saved.h"
#include "Files/Code/Code_Value.h"
#include "Files/Object/Object_InstanceSave_Reader.h"

void SavedValue_Write(const RValue* value, IBuffer* buffer)
{
    RValue_Write(value, buffer);
}

bool SavedValue_Read(RValue* out, SaveReader& reader)
{
    SavedError error;
    if (!reader.Ok() || !RValue_Read(out, reader.Buffer(), &error))
        return reader.Fail(error.text.empty() ? "bad value" : error.text.c_str(), "value");
    return true;
}
