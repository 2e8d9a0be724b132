#pragma once
// Positional sound: emitters that voices play on, the one listener, and the falloff model that
// decides how a positional source fades with its distance to the listener.

#include <cstdint>
#include <vector>

struct CNoise;

struct CEmitter {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float vx = 0.0f, vy = 0.0f, vz = 0.0f;
    uint8_t inUse = 0;
    float falloffReference = 100.0f;
    float falloffMaximum = 100000.0f;
    float falloffFactor = 1.0f;
    float gain = 1.0f;
    float pitch = 1.0f;
    uint32_t listenerMask = 1;
    std::vector<CNoise*> voices; // not owned; empty slots are null
};

struct CAudioListener {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float vx = 0.0f, vy = 0.0f, vz = 0.0f;
    float atX = 0.0f, atY = 0.0f, atZ = 1.0f;
    float upX = 0.0f, upY = 1.0f, upZ = 0.0f;
    float gain = 1.0f;
};

int32_t Audio_CreateEmitter();
void Audio_EmitterFree(int32_t index);
bool Audio_EmitterExists(int32_t index);
// The record of an index (in use or not), or null.
CEmitter* Audio_GetEmitter(int32_t index);
void Audio_EmitterPosition(int32_t index, float x, float y, float z);
void Audio_EmitterVelocity(int32_t index, float vx, float vy, float vz);
void Audio_EmitterGain(int32_t index, float gain);
void Audio_EmitterPitch(int32_t index, float pitch);
void Audio_EmitterFalloff(int32_t index, float reference, float maximum, float factor);
void Audio_EmitterListenerMask(int32_t index, uint32_t mask);
// Component 0..5 = x, y, z, vx, vy, vz; 0 when missing.
float Audio_EmitterGetComponent(int32_t index, int32_t component);
float Audio_EmitterGetGain(int32_t index);
float Audio_EmitterGetPitch(int32_t index);
uint32_t Audio_EmitterGetListenerMask(int32_t index);
// Number of records, highest index with a record, table size.
void Audio_EmitterStats(int32_t* records, int32_t* highest, int32_t* size);

// A voice joins or leaves an emitter's voice list.
void CEmitter_AddNoise(CEmitter* emitter, CNoise* voice);
void CEmitter_RemoveNoise(CEmitter* emitter, CNoise* voice);

void Audio_ListenerPosition(int32_t index, float x, float y, float z);
void Audio_ListenerVelocity(int32_t index, float vx, float vy, float vz);
void Audio_ListenerOrientation(int32_t index, float atX, float atY, float atZ, float upX, float upY, float upZ);
void Audio_SetMasterGain(int32_t index, float gain);
float Audio_GetMasterGain(int32_t index);
// New ds_maps of the listener's fields, or -1 for another index.
int32_t Audio_ListenerData(int32_t index);
int32_t Audio_ListenerInfo(int32_t index);
uint32_t Audio_GetDefaultListenerMask();
void Audio_SetDefaultListenerMask(uint32_t mask);

// Falloff model 0 (none) to 8; the AL code of the current one (-1 for an unknown model).
void Audio_SetFalloffModel(int32_t model);
int32_t Audio_GetFalloffModelCode();

// The tick's passes: the listener sent to the AL layer, emitters moving their voices.
void Audio_ListenerPass();
void Audio_EmitterPass();
// Startup and shutdown of the emitters and listener.
void Audio_ResetListener();
void Audio_FreeEmitters();
