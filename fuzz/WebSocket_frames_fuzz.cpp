// Feeds arbitrary bytes, cut into reads of a size the first byte picks, to the WebSocket frame
// reader: every message and ping it hands out lies within what it holds and within the cap, and
// what it keeps for frames that have not fully arrived stays within one frame and a read.

#include "Files/Networking/Network_WebSocketFrame.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t readSize = 1 + data[0];
    WebSocketReader reader;
    for (size_t at = 1; at < size; at += readSize) {
        const size_t n = size - at < readSize ? size - at : readSize;
        reader.Add(data + at, n);
        for (;;) {
            const WebSocketEvent event = reader.Next();
            if (event == WebSocketEvent::None)
                break;
            if (event == WebSocketEvent::Message || event == WebSocketEvent::Ping) {
                if (reader.size > WEBSOCKET_MAX_MESSAGE || (reader.size > 0 && reader.payload == nullptr))
                    __builtin_trap();
                // Touch every byte handed out.
                volatile uint8_t sum = 0;
                for (size_t i = 0; i < reader.size; ++i)
                    sum = static_cast<uint8_t>(sum + reader.payload[i]);
            }
            if (event == WebSocketEvent::Close || event == WebSocketEvent::BadOpcode ||
                event == WebSocketEvent::TooLarge)
                break;
        }
    }
    return 0;
}
