#pragma once
// The Game family of built-in functions: the script-facing instance, collision and position
// queries. Its init registers the names built so far, in the family's order.

void InitGameFunctions();
