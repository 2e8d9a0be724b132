#pragma once
// The saved form of one script value: its kind as an s32, then the payload by kind (f64 for
// numbers and booleans, a text for strings, an s32 length and the items for arrays, a u64 for
// 64-bit integers and references, an s32 for 32-bit integers, structs by their properties, nothing
// for the rest).

#include <cstdint>

class IBuffer;
class SaveReader;
struct RValue;

void SavedValue_Write(const RValue* value, IBuffer* buffer);
// Reads one value into out (left undefined on failure), as RValue_Read does.
bool SavedValue_Read(RValue* out, SaveReader& reader);
