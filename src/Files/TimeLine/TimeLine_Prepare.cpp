#include "Files/TimeLine/TimeLine_Prepare.h"

// The moments' code records are made when the timelines are loaded: nothing is left to compile.
bool TimeLine_Prepare()
{
    return true;
}
