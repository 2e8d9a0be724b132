#pragma once
// Sync groups: Ogg sounds decoded side by side by one thread of the group's own and mixed sample by
// sample into one stream on one AL source, so that they never drift apart.

#include <cstdint>

int32_t Audio_CreateSyncGroup(bool loop);
void Audio_DestroySyncGroup(int32_t group);
// The member index of the sound, or -1 when refused.
int32_t Audio_PlayInSyncGroup(int32_t group, int32_t soundId);
void Audio_StartSyncGroup(int32_t group);
void Audio_StopSyncGroup(int32_t group);
void Audio_PauseSyncGroup(int32_t group);
void Audio_ResumeSyncGroup(int32_t group);
bool Audio_SyncGroupIsPlaying(int32_t group);
// Seconds played, -1 for no group.
float Audio_SyncGroupGetTrackPos(int32_t group);
// The frame's work: logs printed, failed groups freed, the members' sound gains handed over.
void Audio_SyncGroupsUpdate();
// Rendering in step with the game: each group's decoding pass before a block.
void Audio_SyncGroupsRenderPoll();
void Audio_FreeSyncGroups();
// The group the sync overlay shows, -1 for none, and the overlay's drawing.
void Audio_SetSyncDebugGroup(int32_t group);
void Audio_DrawSyncDebug();
