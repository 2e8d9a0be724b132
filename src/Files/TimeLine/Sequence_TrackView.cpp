/*
 * Prints the list's size, then two lines per record, on the debug console; an empty list still
 * returns true.
 */
#include "Files/TimeLine/Sequence_TrackView.h"

#include "Files/Base/Console.h"

bool TrackView_Dump(std::span<const TrackView> list)
{
    DebugConsole.Output("TrackView count : %d\n", int(list.size()));
    for (const TrackView& view : list) {
        DebugConsole.Output("TrackView frameRate : %d\n", view.frameRate);
        DebugConsole.Output("TrackView trackCount : %d\n", view.trackCount);
    }
    return true;
}
