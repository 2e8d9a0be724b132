#pragma once
// The small tables kept from the game file's chunks, with their loaders. "GLOB": code indices of
// the global-initialisation code; "ZVEN": of the game-end code; "TPAG": the file offsets of the
// texture-page entries, for "TXTR"; "FEAT": the feature names. The lists point into the game
// file; their indices are not yet checked against the tables they index.

#include "Files/GameFile/GameFile_Form.h"

#include <cstdint>

extern FormIndexList g_GlobalInitCode;
extern FormIndexList g_GameEndCode;
// The "TPAG" offsets, kept with the file they point into.
struct FormOffsetList : FormIndexList {
    ByteReader file;
};
extern FormOffsetList g_TexturePageEntries;
// True when the name equals one of the "FEAT" feature names.
bool Feature_IsNamed(const char* name);

bool GLOB_Load(const FormChunk& chunk);
bool ZVEN_Load(const FormChunk& chunk);
bool TPAG_Load(const FormChunk& chunk);
bool FEAT_Load(const FormChunk& chunk);

// Empties the tables, which point into a game file that is about to be freed or replaced.
void Form_ClearTables();
