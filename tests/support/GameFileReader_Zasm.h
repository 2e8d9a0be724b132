#pragma once
// The code of a game data file as zasm blocks: entries grouped by the bytecode they share, with the
// variable, function and string references found through the file's own chains and string table,
// so that the disassembly names what the file names.

#include "support/GameFileReader.h"
#include "support/Zasm.h"

// Newer when the general settings' format version is 15 or later. Throws GameFileReadError without
// a "GEN8" chunk.
ZasmForm BytecodeFormOf(const GameFileReader& file);

ZasmUnit ReadZasmUnit(const GameFileReader& file, ZasmForm form);
