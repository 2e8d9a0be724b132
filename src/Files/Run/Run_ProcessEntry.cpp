// The process entry: the program's main, above everything it starts. It readies the host's stop
// signals and hands the command line to the runner.
#include "Host/Os/StopSignals.h"
#include "Zorvane.h"

int main(int argc, char** argv)
{
    host::InstallStopSignalHandlers();
    return Zorvane_Main(argc, argv);
}
