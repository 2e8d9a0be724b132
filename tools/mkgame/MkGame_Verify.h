#pragma once
// What the engine would refuse at load time, found while building: each code entry goes through the
// engine's own bytecode verifier, and each call must reach a script, an extension function or a
// built-in. Errors name the ".zasm" file and line.

#include "MkGame.h"

#include <map>
#include <string>

// The ".zasm" file of each code entry, by entry name, as errors show it.
using MkGameEntryFiles = std::map<std::string, std::string>;

// The line (from 1) of the instruction at the byte offset of a block assembled with debug info; 0
// when the block has no line records.
int MkGameLineOf(const ZasmCode& block, uint32_t offset);

// Adds "file:line: code NAME pc N: reason" for each entry the verifier refuses.
void MkGameVerifyCode(MkGameContext& c, const CodeTable& code, const MkGameEntryFiles& files);

// "file:line" of the instruction at the byte offset of the block, as errors show it.
std::string MkGameWhere(const MkGameEntryFiles& files, const ZasmCode& block, uint32_t offset);

// Adds "file:line: NAME calls 'f', which is ..." for each call of a function that is neither a code
// entry, a script, an extension function nor a built-in of the engine, or of a built-in with an
// argument count outside what it takes; and "NAME pushes 'n', which names ..." for a pushed name
// that is none of those, a constant nor an asset. Each names the nearest known names.
void MkGameCheckCalls(MkGameContext& c, const CodeTable& code, const MkGameEntryFiles& files);
