#pragma once
// The source text a code file's entries keep in the debug symbols names its file, so that a
// run-time error reads "entry (file:line)".

#include <string>

struct ZasmUnit;

// Puts a "#line" directive naming the file before the unit's kept source text and moves every
// line record past it. A name with white space cannot be carried by the directive and is left out.
void MkGameNameSourceFile(ZasmUnit& unit, const std::string& file);
