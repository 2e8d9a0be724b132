/*
 * Loads four small chunks into tables that other code looks up later. All four loaders go through
 * KeepIndexList, which reads a counted list and reports a count that does not fit. FEAT_Load goes
 * further and resolves its offsets to texts. Form_ClearTables drops everything together.
 */
#include "Files/GameFile/GameFile_Tables.h"

#include <cstring>
#include <utility>
#include <vector>

FormIndexList g_GlobalInitCode;
FormIndexList g_GameEndCode;
FormOffsetList g_TexturePageEntries;

namespace {
// The "FEAT" names (null for offset 0).
std::vector<const char*> s_featureNames;

bool KeepIndexList(const FormChunk& chunk, FormIndexList& list)
{
    ByteReader r = chunk.Body();
    if (!Form_ReadIndexList(r, list)) {
        Form_LoadError("the count does not fit the chunk of %u bytes", chunk.length);
        return false;
    }
    return true;
}
} // namespace

bool GLOB_Load(const FormChunk& chunk)
{
    return KeepIndexList(chunk, g_GlobalInitCode);
}

bool ZVEN_Load(const FormChunk& chunk)
{
    return KeepIndexList(chunk, g_GameEndCode);
}

bool TPAG_Load(const FormChunk& chunk)
{
    // The offsets are only useful with the file they refer to, so its reader is kept beside them;
    // KeepIndexList fills just the base part.
    g_TexturePageEntries.file = chunk.File();
    return KeepIndexList(chunk, g_TexturePageEntries);
}

bool FEAT_Load(const FormChunk& chunk)
{
    FormIndexList offsets;
    if (!KeepIndexList(chunk, offsets))
        return false;
    // Names are gathered in a local vector and moved over at the end, so one unreadable name
    // leaves the earlier table in place.
    std::vector<const char*> names(offsets.count);
    for (uint32_t i = 0; i < offsets.count; ++i)
        if (!Form_ReadString(chunk.File(), offsets.Get(i), &names[i], "feature name"))
            return false;
    s_featureNames = std::move(names);
    return true;
}

bool Feature_IsNamed(const char* name)
{
    if (name == nullptr)
        return false;
    // Entries are null for offset 0 and must be skipped before strcmp.
    for (const char* feature : s_featureNames)
        if (feature != nullptr && std::strcmp(feature, name) == 0)
            return true;
    return false;
}

void Form_ClearTables()
{
    g_GlobalInitCode = {};
    g_GameEndCode = {};
    g_TexturePageEntries = {};
    s_featureNames.clear();
}
