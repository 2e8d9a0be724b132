#pragma once
// The engine's listener of the session: saves the frame (frame number, game state, the last
// frame's inputs and the random generator) into one buffer, restores it, advances one frame, and
// turns session events into state changes and the Rollback Start and Rollback Event game events.

#include "multiplayer/lib/types.h"

namespace Rollback {
class ZVSessionListener : public SessionListener {
public:
    bool SaveGameState(unsigned char** buffer, int* len, unsigned char** extra, int* extraLen) override;
    bool LoadGameState(unsigned char* buffer, int len, unsigned char* extra, int extraLen) override;
    bool LogGameState(const char* filename, unsigned char* buffer, int len) override;
    bool CompareGameStates(unsigned char* a, int lenA, unsigned char* b, int lenB) override;
    void FreeBuffer(void* buffer) override;
    bool AdvanceFrame() override;
    bool OnEvent(SessionEvent* event) override;
    bool AvatarsReady() override;
};

ZVSessionListener* Listener();
} // namespace Rollback

// Prints a saved state: its frame, size, instances, input block and random state.
void Rollback_PrintStateSummary(const unsigned char* buffer, int length);
