#pragma once
// The connect handshake by which both ends prove that they speak the engine's protocol:
// greeting (server, 18 bytes), reply (client, 16 bytes), final message (server, 12 bytes).

#include <cstdint>

constexpr char HANDSHAKE_GREETING[] = "ZV:Vantal-Connect"; // sent with its NUL
constexpr int32_t HANDSHAKE_GREETING_SIZE = 18;
constexpr char HANDSHAKE_REFUSAL[] = "ZV:BYE"; // sent without a NUL
constexpr int32_t HANDSHAKE_REFUSAL_SIZE = 6;

// Reply: {word 1, word 2, 16, reserved}; the server checks the first three words.
constexpr uint32_t HANDSHAKE_REPLY_WORD1 = 0xCAFEBABEu;
constexpr uint32_t HANDSHAKE_REPLY_WORD2 = 0xDEADB00Bu;
constexpr uint32_t HANDSHAKE_REPLY_SIZE = 16;
// Final message: {word 1, word 2, 12}.
constexpr uint32_t HANDSHAKE_FINAL_WORD1 = 0xDEAFBEADu;
constexpr uint32_t HANDSHAKE_FINAL_WORD2 = 0xF00DBEEBu;
constexpr uint32_t HANDSHAKE_FINAL_SIZE = 12;
