#include "Zorvane.h"

#include "Files/Base/Console.h"
#include "Platform/MemoryManager.h"
#include "ZorvaneVersion.h"

int Zorvane_Main(int /*argc*/, char** /*argv*/)
{
    ErrorConsole = &OutputConsole;
    ErrorConsole->Output("\n***************************************\n*     Kiko Games Runner v%d.%d(%d)[r%d]    *\n"
                         "***************************************\t \n",
                         ZV_RUNNER_MAJOR, ZV_RUNNER_MINOR, ZV_RUNNER_PATCH, ZV_RUNNER_REVISION);
    return 0;
}
