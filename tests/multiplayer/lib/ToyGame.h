#pragma once
// A toy deterministic game driven through the session listener: every player moves a counter by its
// input byte each frame. Saves, loads and re-simulates like a real game, and records what it saw.

#include "multiplayer/lib/session.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

struct ToyState {
    int64_t frame = 0;
    int64_t position[4] = {};
    uint64_t noise = 0; // only changes when the game is made nondeterministic on purpose (no padding: checksums)
};

class ToyGame : public SessionListener {
public:
    SessionHandle handle{};
    ToyState state;
    int32_t players = 2;
    int32_t inputSize = 1;
    bool nondeterministic = false;
    bool avatarsReady = true;
    std::vector<SessionEvent> events;
    std::vector<std::string> logged;
    int compares = 0;
    int steps = 0;
    int liveBuffers = 0;
    std::map<int64_t, ToyState> history; // state after each frame, by frame

    ToyGame() { Rollback_CreateSessionHandle(&handle); }
    ~ToyGame() override { Rollback_CloseSession(&handle); }

    void RunFrame()
    {
        uint8_t inputs[30] = {};
        uint32_t mask = 0;
        if (Rollback_GetFrameInputs(&handle, inputs, players * inputSize, &mask) != ROLLBACK_OK)
            return;
        Step(inputs);
        Rollback_EndFrame(&handle);
    }

    void Step(const uint8_t* inputs)
    {
        for (int p = 0; p < players; p++)
            state.position[p] += static_cast<int8_t>(inputs[p * inputSize]);
        if (nondeterministic)
            state.noise += static_cast<uint64_t>(++steps); // differs between a frame's first run and its re-run
        state.frame++;
        history[state.frame] = state;
    }

    // The frame of a normal game loop: poll, add the local input, run one frame.
    bool Tick(uint32_t player, uint8_t input)
    {
        Rollback_Idle(&handle);
        if (Rollback_AddLocalInput(&handle, player, &input, 1) != ROLLBACK_OK)
            return false;
        RunFrame();
        return true;
    }

    bool SaveGameState(unsigned char** buffer, int* len, unsigned char** extra, int* extraLen) override
    {
        *buffer = new unsigned char[sizeof state];
        std::memcpy(*buffer, &state, sizeof state);
        *len = sizeof state;
        *extra = new unsigned char[4]{1, 2, 3, 4};
        *extraLen = 4;
        liveBuffers += 2;
        return true;
    }
    bool LoadGameState(unsigned char* buffer, int len, unsigned char* extra, int extraLen) override
    {
        if (len == sizeof state && extraLen == 4 && extra[3] == 4)
            std::memcpy(&state, buffer, sizeof state);
        return true;
    }
    bool LogGameState(const char* name, unsigned char*, int) override
    {
        logged.push_back(name);
        return true;
    }
    bool CompareGameStates(unsigned char*, int, unsigned char*, int) override
    {
        compares++;
        return true;
    }
    void FreeBuffer(void* buffer) override
    {
        delete[] static_cast<unsigned char*>(buffer);
        liveBuffers--;
    }
    bool AdvanceFrame() override
    {
        RunFrame();
        return true;
    }
    bool OnEvent(SessionEvent* event) override
    {
        events.push_back(*event);
        return true;
    }
    bool AvatarsReady() override { return avatarsReady; }

    int Count(int32_t code) const
    {
        int n = 0;
        for (const SessionEvent& e : events)
            n += e.code == code;
        return n;
    }
};
