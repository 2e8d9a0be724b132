#include "Files/Sound/Audio_Debug.h"

#include "Files/Graphics/Graphics_DebugOverlay.h"
#include "Files/Sound/Audio_SyncGroup.h"

void Audio_DrawOverlays(uint32_t flags)
{
    if ((flags & OVERLAY_AUDIO) != 0)
        AL_Debug_Draw();
    if ((flags & OVERLAY_AUDIO_SYNC) != 0)
        Audio_DrawSyncDebug();
}
