/*
 * Reports success whatever the count, since nothing here can fail.
 */
#include "Files/Object/Object_Main.h"

#include "Files/Object/Object_Class.h"

bool Object_Prepare()
{
    Object_PrintCount();
    return true;
}
