#pragma once
// Making and clearing the built-in variable table as a whole.

// Clears the table and registers the built-in variables (early initialisation).
void Variable_BuiltIn_InitTable();
// Frees every row and clears the table (shutdown).
void Variable_BuiltIn_ClearTable();
