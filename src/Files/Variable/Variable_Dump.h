#pragma once
// A value written to a console as the instance dump shows it: numbers without decimals when they
// are whole, strings quoted, arrays as "{ a , b }" with at most 30 elements.

struct RValue;
struct tagIConsole;

void Variable_DumpValue(tagIConsole* console, const RValue* value);
