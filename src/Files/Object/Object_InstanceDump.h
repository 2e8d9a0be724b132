#pragma once
// An instance's built-in state and variables written to a console, one line each: a diagnostic.

class CInstance;
struct tagIConsole;

void CInstance_Dump(CInstance* instance, tagIConsole* console);
