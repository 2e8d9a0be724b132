#include "Files/Variable/Variable_BuiltIn_Table.h"

#include "Files/Variable/Variable_BuiltIn.h"

// No built-in variable is in the runner yet: the table starts empty.
void Variable_BuiltIn_InitTable()
{
    Variable_BuiltIn_Shutdown();
}

void Variable_BuiltIn_ClearTable()
{
    Variable_BuiltIn_Shutdown();
}
