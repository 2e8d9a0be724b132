#pragma once
// The "-networkdebug" hex dump of a block on the debug console.

#include <cstdint>

void kkSocket_HexDump(const uint8_t* data, int32_t size);
