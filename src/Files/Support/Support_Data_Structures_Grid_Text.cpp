// The text form of a grid: version, width, height, then the cells column by column.

#include "Files/Code/Code_Value.h"
#include "Files/Support/Support_Data_Structures_GCProxy.h"
#include "Files/Support/Support_Data_Structures_Grid.h"
#include "Files/Support/Support_Stream.h"
#include "Platform/MemoryManager.h"

#include <vector>

namespace {
constexpr int32_t kGridVersion = 603;

void ReleaseAll(std::vector<RValue>* values)
{
    for (RValue& value : *values)
        RValue_Free(&value);
}
} // namespace

void CDS_Grid::WriteToString(char** text) const
{
    CStream stream;
    stream.WriteInteger(kGridVersion);
    stream.WriteInteger(width);
    stream.WriteInteger(height);
    if (cells != nullptr)
        for (int32_t x = 0; x < width; ++x)
            for (int32_t y = 0; y < height; ++y)
                WriteValue(&stream, &cells[int64_t{y} * width + x]);
    *text = DsStreamToText(&stream);
}

DsReadResult CDS_Grid::ReadFromString(const char* text, bool legacy)
{
    DsTextReader reader(text);
    int32_t version = 0;
    if (!reader.ReadInt32(&version))
        return DsReadResult::Malformed;
    const int mode = DsTextReadMode(version, 600, legacy);
    if (mode < 0)
        return DsReadResult::BadVersion;
    int32_t newWidth = 0;
    int32_t newHeight = 0;
    if (!reader.ReadInt32(&newWidth) || !reader.ReadInt32(&newHeight) || !DsGridSizeFits(newWidth, newHeight))
        return DsReadResult::Malformed;

    // The values are read before any cell is made, so a size the text does not back with values
    // costs no more than the text itself.
    const int64_t count = newWidth < 1 || newHeight < 1 ? 0 : int64_t{newWidth} * newHeight;
    std::vector<RValue> values;
    bool tracked = false;
    for (int64_t i = 0; i < count; ++i) {
        RValue value{};
        value.kind = KIND_UNDEFINED;
        if (!reader.ReadValue(&value, mode)) {
            ReleaseAll(&values);
            return DsReadResult::Malformed;
        }
        tracked = tracked || DsIsGCTracked(value);
        values.push_back(value);
    }
    RValue* fresh = nullptr;
    if (count > 0) {
        fresh = static_cast<RValue*>(KK_ALLOC(uint64_t(count) * sizeof(RValue), false));
        if (fresh == nullptr) {
            ReleaseAll(&values);
            return DsReadResult::Malformed;
        }
        // Column by column in the text, row after row in storage; the values move over.
        for (int64_t i = 0; i < count; ++i)
            fresh[(i % newHeight) * newWidth + i / newHeight] = values[size_t(i)];
    }
    SetSize(0, 0);
    cells = fresh;
    width = newWidth;
    height = newHeight;
    if (tracked)
        MakeProxy();
    return DsReadResult::Read;
}
