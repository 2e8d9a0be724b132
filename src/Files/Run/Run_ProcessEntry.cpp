// The process entry: the program's main, above everything it starts. It readies the host's stop
// signals, lets a file-size limit fail writes rather than end the game, and hands the command line
// to the runner.
#include "Host/Os/ReplacingFile.h"
#include "Host/Os/StopSignals.h"
#include "Zorvane.h"

int main(int argc, char** argv)
{
    host::InstallStopSignalHandlers();
    host::LetFileSizeLimitFailWrites();
    return Zorvane_Main(argc, argv);
}
