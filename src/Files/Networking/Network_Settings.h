#pragma once
// The process-wide network settings that network_set_config and the reliable-UDP timers use.

#include <cstdint>

struct NetworkSettings {
    int32_t connectTimeoutMs = 50000;
    bool asyncConnect = false; // network_connect_async sets it for the length of its call
    float resendTime = 3.0f;   // seconds before an unacknowledged reliable packet goes again
    float ackTime = 1.0f;      // seconds between acknowledgements to a peer
};

extern NetworkSettings g_NetworkSettings;

// The connect time-out in microseconds (64-bit, so every millisecond value fits).
int64_t Network_ConnectTimeoutUs();
