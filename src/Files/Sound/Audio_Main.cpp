#include "Files/Sound/Audio_Main.h"

#include "Files/Option/Option_Main.h"
#include "Zorvane_CommandLine.h"

// stand-in: the mixer takes these over when it is built; until then no sound plays and no event is
// queued.
void Audio_Init()
{
    if (g_AudioDisabled)
        g_Options.audioGroupsEnabled = false;
}

void Audio_PrepareGroupZero() {}
void Audio_PostSystemStatusEvent() {}
