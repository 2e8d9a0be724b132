// WebSocket addresses: scheme, host, port and path, and the addresses that are refused.
#include "Files/Networking/Network_WebSocketClient.h"

#include <gtest/gtest.h>

// Runs a table of addresses through the parser. The default for secure counts only when the
// address has no scheme. Without a port, ws gives 80 and wss 443; without a path, "/" is used, and
// a query stays in the path. Another scheme, an empty host, an empty port, a port above 65535 and
// an empty text are refused.
TEST(WebSocketURL, AddressesAreTakenApart)
{
    struct Case {
        const char* text;
        bool defaultSecure;
        bool ok;
        bool secure;
        const char* host;
        int port;
        const char* path;
    } cases[] = {
        {"ws://example.com", false, true, false, "example.com", 80, "/"},
        {"wss://example.com", false, true, true, "example.com", 443, "/"},
        {"example.com:9000/chat", true, true, true, "example.com", 9000, "/chat"},
        {"ws://example.com:8080", false, true, false, "example.com", 8080, "/"},
        {"ws://127.0.0.1:8080/a/b?c=d", true, true, false, "127.0.0.1", 8080, "/a/b?c=d"},
        {"http://example.com", false, false, false, "", 0, ""},
        {"ws://:80", false, false, false, "", 0, ""},
        {"ws://example.com:99999", false, false, false, "", 0, ""},
        {"ws://example.com:/x", false, false, false, "", 0, ""},
        {"", false, false, false, "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WebSocketURL url;
        ASSERT_EQ(WebSocketURL_Parse(c.text, c.defaultSecure, &url), c.ok);
        // The remaining columns of a refused row are only fillers, so nothing is compared with
        // them.
        if (!c.ok)
            continue;
        EXPECT_EQ(url.secure, c.secure);
        EXPECT_EQ(url.host, c.host);
        EXPECT_EQ(url.port, c.port);
        EXPECT_EQ(url.path, c.path);
    }
}
