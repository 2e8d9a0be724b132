#include "Files/Support/Support_CSV.h"

#include "Files/Support/LoadSave.h"
#include "Files/Support/Support_Data_Structures_Grid.h"
#include "Files/Support/Support_Data_Structures_Tables.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace {
bool IsLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

// A line is a run of characters other than CR and LF, so blank lines count nothing.
int32_t CountLines(const char* text, size_t length)
{
    int32_t count = 0;
    bool atLineStart = true;
    for (size_t i = 0; i < length; ++i) {
        if (IsLineEnd(text[i]))
            atLineStart = true;
        else if (atLineStart) {
            ++count;
            atLineStart = false;
        }
    }
    return count;
}

// Ends every line with a NUL in place of its line end and records where each line starts.
void SplitLines(char* text, size_t length, char** starts, int32_t count)
{
    int32_t recorded = 0;
    bool atLineStart = true;
    for (size_t i = 0; i < length; ++i) {
        if (IsLineEnd(text[i])) {
            text[i] = '\0';
            atLineStart = true;
        } else if (atLineStart) {
            if (recorded < count)
                starts[recorded++] = text + i;
            atLineStart = false;
        }
    }
}

// A double quote opens a quoted field only as the first character of a field.
bool IsFieldStart(const char* line, const char* p)
{
    return p == line || p[-1] == ',';
}

// Inside a quoted field, a double quote before a comma or the line's end closes it.
bool ClosesQuote(const char* p)
{
    return p[1] == ',' || p[1] == '\0';
}

int32_t CountColumns(const char* line)
{
    int32_t columns = 1;
    bool quoted = false;
    for (const char* p = line; *p != '\0'; ++p) {
        if (quoted) {
            if (*p == '"' && ClosesQuote(p))
                quoted = false;
        } else if (*p == ',')
            ++columns;
        else if (*p == '"' && IsFieldStart(line, p))
            quoted = true;
    }
    return columns;
}

CDS_Grid* FindGrid(int32_t id)
{
    int32_t count = 0;
    CDS_Grid** grids = GetDsGridArray(&count);
    return id >= 0 && id < count ? grids[id] : nullptr;
}

// Splits one line into fields and stores them in row y; the work buffer holds the line's length.
void FillRow(CDS_Grid* grid, int32_t y, const char* line, char* work)
{
    int32_t x = 0;
    char* out = work;
    bool quoted = false;
    // A lone double quote outside the opening and closing ones is held back; the next one writes
    // a single quote, so a doubled quote gives one.
    bool quoteHeld = false;
    for (const char* p = line; *p != '\0'; ++p) {
        const char c = *p;
        if (c == ',' && !quoted) {
            *out = '\0';
            grid->SetCellString(x++, y, work);
            out = work;
        } else if (c == '"' && !quoted && IsFieldStart(line, p))
            quoted = true;
        else if (c == '"' && quoted && ClosesQuote(p))
            quoted = false;
        else if (c == '"') {
            if (quoteHeld)
                *out++ = '"';
            quoteHeld = !quoteHeld;
        } else
            *out++ = c;
    }
    *out = '\0';
    grid->SetCellString(x, y, work);
}
} // namespace

bool CSV_FillGrid(char** lineStarts, int32_t lineCount, int32_t, int32_t gridId)
{
    CDS_Grid* grid = FindGrid(gridId);
    if (lineStarts == nullptr || grid == nullptr)
        return false;
    for (int32_t y = 0; y < lineCount; ++y) {
        const char* line = lineStarts[y];
        char* work = static_cast<char*>(KK_ALLOC(std::strlen(line) + 1, false));
        if (work == nullptr)
            return false;
        FillRow(grid, y, line, work);
        MemoryManager::Free(work);
    }
    return true;
}

int32_t CSV_Load(const char* name)
{
    if (name == nullptr)
        return -1;
    int32_t size = 0;
    char* text = LoadSave_ReadGameFile(name, &size);
    if (text == nullptr)
        return -1;

    // The text ends at its length or at its first NUL.
    const size_t length = size > 0 ? strnlen(text, static_cast<size_t>(size)) : 0;
    const int32_t lineCount = CountLines(text, length);
    char** lineStarts =
        lineCount > 0 ? static_cast<char**>(KK_ALLOC(sizeof(char*) * size_t(lineCount), true)) : nullptr;
    int32_t id = -1;
    if (lineStarts != nullptr) {
        SplitLines(text, length, lineStarts, lineCount);
        const int32_t columns = CountColumns(lineStarts[0]);
        id = CreateDsGrid(columns, lineCount);
        // A grid too large to have its cells is refused like a failed fill.
        const CDS_Grid* grid = FindGrid(id);
        if (id >= 0 && (grid->cells == nullptr || !CSV_FillGrid(lineStarts, lineCount, columns, id))) {
            DestroyDsGrid(id);
            id = -1;
        }
    }
    MemoryManager::Free(lineStarts);
    MemoryManager::Free(text);
    return id;
}
