// Feeds arbitrary bytes, cut into reads of a size the first byte picks, to the WebSocket frame
// reader, with a frame budget per read that the second byte picks (0: none): every message and
// ping it hands out lies within what it holds and within the cap, a budget is never overrun, and
// what it holds never exceeds what it was given.

#include "Files/Networking/Network_WebSocketFrame.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t readSize = 1 + data[0];
    const uint32_t framesPerRead = data[1];
    WebSocketReader reader;
    size_t given = 0;
    for (size_t at = 2; at < size; at += readSize) {
        const size_t n = size - at < readSize ? size - at : readSize;
        reader.Add(data + at, n);
        given += n;
        uint32_t budget = framesPerRead;
        for (;;) {
            const WebSocketEvent event = reader.Next(framesPerRead > 0 ? &budget : nullptr);
            if (budget > framesPerRead || reader.Held() > given)
                __builtin_trap();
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
