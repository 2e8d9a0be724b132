/*
 * Connects to a WebSocket server, upgrades the HTTP connection and exchanges messages, with one
 * I/O thread per client so that the game's calls don't wait on the network, save
 * WaitForConnection. Outgoing messages pass through a send queue to the thread; arriving frames go
 * through the reader into a receive queue that the game empties. State and console lines cross
 * under a third lock, and none of the client's three locks is taken while another is held. A
 * released client moves to a closing list, where its thread finishes the close handshake; later
 * releases, or the shutdown call, delete it.
 */
#include "Files/Networking/Network_WebSocketClient.h"

#include "Files/Base/Console.h"
#include "Files/Networking/Network_Settings.h"
#include "Files/Networking/Network_WebSocketFrame.h"
#include "Files/Support/Support_Base64.h"
#include "Host/Net/Random.h"
#include "Host/Net/Stream.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {
// The longest upgrade answer read, and the received bytes that may wait for the game before the
// client stops reading (the server then waits too).
constexpr size_t MAX_RESPONSE_HEADER = 16 * 1024;
// Counts payload bytes in the receive queue alone. The test comes before a read, so the messages
// completed by one more read can carry the total past it.
constexpr size_t MAX_QUEUED_BYTES = 64u * 1024u * 1024u;
constexpr size_t READ_CHUNK = 64 * 1024;
// The longest a read waits for bytes in one round. The same thread writes the queue between reads,
// so a message queued on an idle connection leaves after about 5 ms at the latest.
constexpr int POLL_MS = 5;
// Bounds the write of one frame; a frame that fails to go out ends the connection.
constexpr int WRITE_WAIT_MS = 5000;

struct Message {
    std::vector<uint8_t> data;
    bool text = false;
};

bool EqualsNoCase(const std::string& a, const char* b)
{
    const size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    // The casts matter: std::tolower is undefined for a negative char, and header bytes of 0x80
    // and above may be negative.
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Lowers the text but not the word, so the word must be passed in lower case. Finding a part is
// enough: "keep-alive, Upgrade" contains "upgrade".
bool ContainsNoCase(const std::string& text, const char* word)
{
    std::string lower;
    for (char c : text)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find(word) != std::string::npos;
}

// The value of a header of the answer, or empty; names compare without case.
std::string HeaderValue(const std::string& head, const char* name)
{
    // Starting at the first line break skips the status line. Each round takes the line behind a
    // break; the break that ends the last header has nothing after it, so at + 2 equals the size
    // and the loop stops.
    size_t at = head.find("\r\n");
    while (at != std::string::npos && at + 2 < head.size()) {
        const size_t start = at + 2;
        const size_t end = head.find("\r\n", start);
        const std::string line = head.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const size_t colon = line.find(':');
        if (colon != std::string::npos && EqualsNoCase(line.substr(0, colon), name)) {
            size_t value = colon + 1;
            while (value < line.size() && (line[value] == ' ' || line[value] == '\t'))
                ++value;
            size_t last = line.size();
            while (last > value && (line[last - 1] == ' ' || line[last - 1] == '\t'))
                --last;
            // The first header of that name wins. For "Upgrade:  websocket " the spaces on both
            // sides are cut and "websocket" remains.
            return line.substr(value, last - value);
        }
        at = end;
    }
    return {};
}

// A client on its own I/O thread: the thread connects, upgrades, writes the queued messages and
// reads frames; the main thread only exchanges whole messages with it under the locks.
class StreamWebSocketClient : public WebSocketClient {
public:
    // Copies the settings and the address first and starts the thread last: Run may use any member
    // at once, and by the constructor's body all of them, even those declared after m_thread, are
    // initialised.
    StreamWebSocketClient(int32_t slot, const WebSocketURL& url) : m_slot(slot), m_url(url)
    {
        m_connectTimeoutMs = g_NetworkSettings.connectTimeoutMs;
        m_closeWaitMs = g_NetworkSettings.webSocketCloseWaitMs;
        m_connecting = true;
        m_thread = std::thread([this] { Run(); });
    }

    // Drop has to come before the join, or the join could last as long as the close wait. The join
    // has to come before the members go, since the thread uses them.
    ~StreamWebSocketClient() override
    {
        Drop();
        m_thread.join();
        PrintLines();
    }

    // The game let the client go: a connection that is open is closed by the I/O thread as the
    // protocol asks; one still connecting is given up at once. Lines from now on are nobody's.
    void StartClosing()
    {
        PrintLines();
        bool open = false;
        {
            std::lock_guard<std::mutex> lock(m_stateLock);
            open = m_open;
            m_released = true;
        }
        // An open connection keeps its stream usable for the close handshake. Without one there is
        // nothing to close politely, so the cancel ends the connect or upgrade wait.
        m_stop = true;
        if (!open)
            m_stream.Cancel();
    }

    // Cuts every wait short; the close frame is still sent when it can go at once.
    void Drop()
    {
        // Both flags are set before the cancel, so a thread woken by it already finds them and
        // doesn't start another wait.
        m_stop = true;
        m_dropNow = true;
        m_stream.Cancel();
    }

    bool Finished() const { return m_finished; }

    // Reports the outcome of the attempt, not the present health: m_open stays true after the
    // connection ends, and IsClosed tells of that.
    int32_t GetState() override
    {
        PrintLines();
        std::lock_guard<std::mutex> lock(m_stateLock);
        return m_open ? WEBSOCKET_OPEN : m_failed ? WEBSOCKET_FAILED : WEBSOCKET_CONNECTING;
    }

    int32_t WaitForConnection(int32_t ms) override
    {
        {
            std::unique_lock<std::mutex> lock(m_stateLock);
            // The predicate makes an outcome reached before the call return at once and ignores
            // spurious wakeups. With ms at 0 the call just reports the present state.
            auto done = [this] { return m_open || m_failed; };
            if (ms < 0)
                m_stateChanged.wait(lock, done);
            else
                m_stateChanged.wait_for(lock, std::chrono::milliseconds(ms), done);
        }
        return GetState();
    }

    // True means queued, not sent. The bytes are copied, so the caller may reuse its buffer as
    // soon as this returns.
    bool Send(const void* data, size_t size, bool text) override
    {
        PrintLines();
        bool open = false;
        {
            std::lock_guard<std::mutex> lock(m_stateLock);
            open = m_open;
        }
        {
            std::lock_guard<std::recursive_mutex> lock(m_receiveLock);
            if (m_closed) {
                DebugConsole.Output("Attempted to send packet on closed WebSocket\n");
                open = false;
            }
        }
        if (!open)
            return false;
        Message message;
        message.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        message.text = text;
        std::lock_guard<std::recursive_mutex> lock(m_sendLock);
        m_sendQueue.push_back(std::move(message));
        return true;
    }

    bool Receive(const uint8_t** data, size_t* size, bool* isText) override
    {
        PrintLines();
        std::lock_guard<std::recursive_mutex> lock(m_receiveLock);
        if (m_received.empty())
            return false;
        // Moving the message into m_current keeps its bytes alive after the pop; the pointer
        // handed out stays good until the next successful Receive replaces them.
        m_current = std::move(m_received.front());
        m_received.pop_front();
        // Brings the total down again, which lets a thread paused at MAX_QUEUED_BYTES resume
        // reading.
        m_queuedBytes -= m_current.data.size();
        *data = m_current.data.data();
        *size = m_current.data.size();
        *isText = m_current.text;
        return true;
    }

    bool IsClosed() override
    {
        // Messages that came before the end may still be queued when this turns true, and Receive
        // goes on handing them out. A failed attempt never sets it; GetState shows that one.
        std::lock_guard<std::recursive_mutex> lock(m_receiveLock);
        return m_closed;
    }

private:
    // Console lines from the I/O thread wait here for the main thread, while the game holds the client.
    void Line(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        if (!m_released)
            m_lines.push_back(text);
    }

    void PrintLines()
    {
        // The lines are swapped out under the lock and printed after it, so the I/O thread isn't
        // held up by the console.
        std::vector<std::string> lines;
        {
            std::lock_guard<std::mutex> lock(m_stateLock);
            lines.swap(m_lines);
        }
        for (const std::string& line : lines)
            DebugConsole.Output("%s", line.c_str());
    }

    // The format must hold a %d for the slot and then a %s for the detail, in that order; callers
    // with no detail pass "". Text past 511 characters is cut.
    std::string Format(const char* format, const char* detail)
    {
        char text[512];
        std::snprintf(text, sizeof(text), format, m_slot, detail);
        return text;
    }

    // Called once per client, with the outcome of connect and upgrade; it wakes WaitForConnection.
    void SetState(bool open)
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        m_connecting = false;
        m_open = open;
        m_failed = !open;
        m_stateChanged.notify_all();
    }

    // Sends the HTTP request, collects the answer up to its blank line, passes any bytes behind it
    // to the frame reader and checks the headers. On false a line with the reason has been queued,
    // and the caller sets the failed state.
    bool Upgrade()
    {
        uint8_t nonce[16];
        host::RandomBytes(nonce, sizeof(nonce));
        // 16 bytes become 24 Base64 characters, plus the terminator that the append and strlen
        // below rely on.
        char key[25];
        Base64_Encode(nonce, sizeof(nonce), key);
        std::string request = "GET " + m_url.path + " HTTP/1.1\r\nHost: " + m_url.host;
        // The port is named only when it isn't the scheme's default: ws on 8080 gives "Host:
        // name:8080", ws on 80 just "Host: name".
        if (m_url.port != (m_url.secure ? 443 : 80))
            request += ":" + std::to_string(m_url.port);
        request += "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: ";
        request += key;
        request += "\r\nSec-WebSocket-Version: 13\r\nUser-Agent: Zorvane\r\n\r\n";
        if (!m_stream.WriteAll(request.data(), request.size(), m_connectTimeoutMs)) {
            Line(Format("Socket(%d): Bad response (%s)\n", "the request could not be sent"));
            return false;
        }
        std::string head;
        // Connecting, sending the request and waiting for the answer each get the whole timeout,
        // so with 4000 ms an attempt may take about 12 seconds.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_connectTimeoutMs);
        uint8_t chunk[4096];
        size_t end = std::string::npos;
        while ((end = head.find("\r\n\r\n")) == std::string::npos) {
            // Tested after the search for the blank line, so an answer that is complete is taken
            // whatever its size. At exactly 16384 bytes one more read is made, so head can reach
            // 20480.
            if (m_stop || head.size() > MAX_RESPONSE_HEADER || std::chrono::steady_clock::now() > deadline) {
                Line(Format("Socket(%d): Bad response (%s)\n", "no complete answer to the upgrade"));
                return false;
            }
            // 0 and -2 mean the connection ended; another negative result means nothing arrived in
            // this round, and the loop goes on to its stop and deadline tests.
            const int64_t got = m_stream.Read(chunk, sizeof(chunk), POLL_MS * 4);
            if (got == 0 || got == -2) {
                Line(Format("Socket(%d): Bad response (%s)\n", "the server closed the connection"));
                return false;
            }
            if (got > 0)
                head.append(reinterpret_cast<const char*>(chunk), static_cast<size_t>(got));
        }
        // Bytes after the answer are the first frames.
        m_reader.Add(reinterpret_cast<const uint8_t*>(head.data()) + end + 4, head.size() - end - 4);
        // Must follow the Add above, as it cuts those bytes off. With the blank line found at 146,
        // frames begin at 150 and head keeps 148 bytes, so the last header still ends in its line
        // break.
        head.resize(end + 2);
        // The accept value is a 20-byte SHA-1 digest in Base64: 28 characters and the terminator.
        char expected[29];
        WebSocket_AcceptValue(key, std::strlen(key), expected);
        const char* reason = nullptr;
        if (head.compare(0, 12, "HTTP/1.1 101") != 0)
            reason = "the server did not switch protocols";
        else if (!EqualsNoCase(HeaderValue(head, "Upgrade"), "websocket"))
            reason = "'Upgrade' is not 'websocket'";
        else if (!ContainsNoCase(HeaderValue(head, "Connection"), "upgrade"))
            reason = "'Connection' does not contain 'Upgrade'";
        else if (HeaderValue(head, "Sec-WebSocket-Accept") != expected)
            reason = "wrong Sec-WebSocket-Accept value";
        if (reason != nullptr) {
            Line(Format("Socket(%d): WebSocket upgrade failed (%s)\n", reason));
            return false;
        }
        return true;
    }

    bool WriteAll(const std::vector<uint8_t>& frame)
    {
        return m_stream.WriteAll(frame.data(), frame.size(), WRITE_WAIT_MS);
    }

    bool WriteFrame(uint8_t opcode, const void* data, size_t size)
    {
        std::vector<uint8_t> frame;
        WebSocketFrame_Write(frame, opcode, data, size, true);
        return WriteAll(frame);
    }

    // The close frame with its status code, once per connection.
    bool WriteClose(uint16_t status)
    {
        // An earlier close counts as success, so the server's answer to our close isn't answered
        // again.
        if (m_closeSent)
            return true;
        // Set before the write, so a close that fails to go out isn't tried a second time.
        m_closeSent = true;
        std::vector<uint8_t> frame;
        WebSocketFrame_WriteClose(frame, status, true);
        return WriteAll(frame);
    }

    bool FlushSends()
    {
        for (;;) {
            Message message;
            {
                // The lock covers just the pop; the write runs without it, so Send on the main
                // thread doesn't wait for a slow server.
                std::lock_guard<std::recursive_mutex> lock(m_sendLock);
                if (m_sendQueue.empty())
                    return true;
                message = std::move(m_sendQueue.front());
                m_sendQueue.pop_front();
            }
            if (!WriteFrame(message.text ? WS_TEXT : WS_BINARY, message.data.data(), message.data.size()))
                return false;
        }
    }

    // Hands out what the reader holds; false when the connection is over.
    bool TakeFrames()
    {
        for (;;) {
            switch (m_reader.Next()) {
            case WebSocketEvent::None:
                return true;
            case WebSocketEvent::Message: {
                // This leaves the switch, not the loop: later frames are still looked at, so pings
                // get their answer and the server's close is noticed.
                if (m_stop)
                    break; // nobody reads the messages of a client the game let go
                std::lock_guard<std::recursive_mutex> lock(m_receiveLock);
                Message message;
                // The payload lies in the reader's own memory, so it is copied before Next runs
                // again.
                message.data.assign(m_reader.payload, m_reader.payload + m_reader.size);
                message.text = m_reader.isText;
                m_queuedBytes += message.data.size();
                m_received.push_back(std::move(message));
                break;
            }
            case WebSocketEvent::Ping:
                if (!WriteFrame(WS_PONG, m_reader.payload, m_reader.size))
                    return false;
                break;
            case WebSocketEvent::Pong:
                break;
            case WebSocketEvent::Close:
                // Tells CloseHandshake that no answer is left to wait for. The close is sent back
                // unless ours went first.
                m_closeReceived = true;
                WriteClose(WS_CLOSE_NORMAL);
                return false;
            case WebSocketEvent::BadOpcode:
            case WebSocketEvent::TooLarge:
                Line(Format("Socket(%d): %s, closing the WebSocket\n", "the server broke the WebSocket framing"));
                WriteClose(WS_CLOSE_PROTOCOL_ERROR);
                return false;
            }
        }
    }

    void Run()
    {
        // Comes before the first write, so that writing to a connection the peer has closed fails
        // as a result instead of raising a signal that ends the process.
        host::BlockBrokenPipeSignal();
        RunConnection();
        m_stream.Close();
        // Has to be the last step: once it is set, FreeFinished may delete the client, and the
        // join in the destructor then has next to nothing to wait for.
        m_finished = true;
    }

    void RunConnection()
    {
        std::string error;
        if (!m_stream.Connect(m_url.host.c_str(), m_url.port, m_url.secure, m_connectTimeoutMs, &error)) {
            Line(Format("Socket(%d): WebSocket connection failed (%s)\n", error.c_str()));
            SetState(false);
            return;
        }
        if (!Upgrade()) {
            SetState(false);
            return;
        }
        // Queued before the state changes, so whoever sees the open state through
        // WaitForConnection gets this line printed by then.
        Line(Format("Socket(%d): WebSocket connection established%s\n", ""));
        SetState(true);
        std::vector<uint8_t> chunk(READ_CHUNK);
        // Frames that came along with the upgrade answer are already in the reader; without this
        // call they would sit there until more bytes arrive.
        bool going = TakeFrames();
        while (going && !m_stop) {
            if (!FlushSends())
                break;
            size_t queued = 0;
            {
                std::lock_guard<std::recursive_mutex> lock(m_receiveLock);
                queued = m_queuedBytes;
            }
            // The pause skips the read but not the sends, which go out at the top of each round.
            if (queued >= MAX_QUEUED_BYTES) {
                std::this_thread::sleep_for(std::chrono::milliseconds(POLL_MS));
                continue;
            }
            const int64_t got = m_stream.Read(chunk.data(), chunk.size(), POLL_MS);
            if (got == 0 || got == -2)
                break;
            if (got > 0) {
                m_reader.Add(chunk.data(), static_cast<size_t>(got));
                going = TakeFrames();
            }
        }
        if (m_stop)
            CloseHandshake();
        else
            Line(Format("Socket(%d) - Lost connection to %s\n", m_url.host.c_str()));
        // Set after the close handshake or the loss line, as the connection's last news; from here
        // on Send refuses messages.
        std::lock_guard<std::recursive_mutex> lock(m_receiveLock);
        m_closed = true;
    }

    // The game let the open connection go: what it queued goes first, then the close; the
    // connection ends when the server's close answers it, when the server ends it, or after the
    // close wait. Pings are answered meanwhile.
    void CloseHandshake()
    {
        // Nothing is left to wait for when the server closed first or a write failed.
        if (m_closeReceived || !FlushSends() || !WriteClose(WS_CLOSE_NORMAL))
            return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_closeWaitMs);
        std::vector<uint8_t> chunk(READ_CHUNK);
        while (!m_dropNow && std::chrono::steady_clock::now() < deadline) {
            // Runs before the read, because the reader may still hold whole frames from the main
            // loop, perhaps the server's close itself.
            if (!TakeFrames())
                return;
            const int64_t got = m_stream.Read(chunk.data(), chunk.size(), POLL_MS);
            if (got == 0 || got == -2)
                return;
            if (got > 0)
                m_reader.Add(chunk.data(), static_cast<size_t>(got));
        }
    }

    int32_t m_slot;
    WebSocketURL m_url;
    int32_t m_connectTimeoutMs = 0;
    int32_t m_closeWaitMs = 0;
    // Reads and writes belong to the I/O thread; the main thread touches it only to cancel.
    host::NetStream m_stream;
    WebSocketReader m_reader;
    // m_stop ends the message loop and leads to the close handshake; m_dropNow also ends the wait
    // inside that handshake.
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_dropNow{false};
    std::atomic<bool> m_finished{false};
    // The closing handshake's two halves, seen by the I/O thread alone.
    bool m_closeSent = false;
    bool m_closeReceived = false;
    std::thread m_thread;

    // Guards the connection's outcome, the released mark and the waiting console lines.
    std::mutex m_stateLock;
    std::condition_variable m_stateChanged;
    bool m_connecting = false;
    bool m_open = false;
    bool m_failed = false;
    bool m_released = false;
    std::vector<std::string> m_lines;

    // Guards the received queue, its byte total and m_closed. m_current stays on the caller's
    // side, as the I/O thread never touches it.
    std::recursive_mutex m_receiveLock;
    std::deque<Message> m_received;
    Message m_current;
    size_t m_queuedBytes = 0;
    bool m_closed = false;

    std::recursive_mutex m_sendLock;
    std::deque<Message> m_sendQueue;
};
} // namespace

namespace {
// The clients the game let go whose threads may still be closing their connections.
std::mutex g_closingLock;
// Owns its clients: whoever takes one out under g_closingLock deletes it.
std::vector<StreamWebSocketClient*> g_closing;

// Deletes finished clients and moves the others forward in place: with A and C running and B
// finished, the list becomes A, C.
void FreeFinished()
{
    std::lock_guard<std::mutex> lock(g_closingLock);
    auto kept = g_closing.begin();
    for (StreamWebSocketClient* client : g_closing) {
        if (client->Finished())
            delete client;
        else
            *kept++ = client;
    }
    g_closing.erase(kept, g_closing.end());
}
} // namespace

WebSocketClient* WebSocketClient_Create(int32_t slot, const WebSocketURL& url)
{
    return new StreamWebSocketClient(slot, url);
}

// Null is allowed and just frees finished clients. The caller must not use the client afterwards,
// since a later call may delete it.
void WebSocketClient_Release(WebSocketClient* client)
{
    FreeFinished();
    if (client == nullptr)
        return;
    // Every client comes from WebSocketClient_Create.
    auto* stream = static_cast<StreamWebSocketClient*>(client);
    stream->StartClosing();
    std::lock_guard<std::mutex> lock(g_closingLock);
    g_closing.push_back(stream);
}

void WebSocketClient_DropClosing()
{
    std::vector<StreamWebSocketClient*> closing;
    {
        std::lock_guard<std::mutex> lock(g_closingLock);
        closing.swap(g_closing);
    }
    // All are dropped before the first delete, so the threads wind down side by side instead of
    // each join waiting for a connection that was only just told to end.
    for (StreamWebSocketClient* client : closing)
        client->Drop();
    for (StreamWebSocketClient* client : closing)
        delete client;
}
