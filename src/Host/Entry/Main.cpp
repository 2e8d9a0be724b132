// Process entry: hands the command line to the runner.
#include "Zorvane.h"

int main(int argc, char** argv)
{
    return Zorvane_Main(argc, argv);
}
