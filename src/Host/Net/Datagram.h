#pragma once
// A non-blocking IPv4 UDP socket for the rollback session library: bound once, then polled.
// Addresses are IPv4 in network byte order, ports in host order.

#include <cstddef>
#include <cstdint>

namespace host {
// What a receive answers besides a length (>= 0).
enum DatagramRecv : int {
    DATAGRAM_WOULD_BLOCK = -1, // nothing is waiting
    DATAGRAM_TOO_LARGE = -2,   // the datagram did not fit the buffer and was discarded
    DATAGRAM_FAILED = -3,      // any other failure; LastError tells which
};

class Datagram {
public:
    Datagram() = default;
    ~Datagram();
    Datagram(const Datagram&) = delete;
    Datagram& operator=(const Datagram&) = delete;

    // Binds to 0.0.0.0:port (0 lets the system choose), with address reuse, non-blocking.
    bool Open(uint16_t port);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    // The port actually bound; 0 when closed.
    uint16_t BoundPort() const;
    // Bytes sent, or -1 (LastError says why).
    int SendTo(const void* data, size_t size, uint32_t address, uint16_t port);
    // The datagram's length, or a DatagramRecv code.
    int RecvFrom(void* buffer, size_t capacity, uint32_t* address, uint16_t* port);
    int LastError() const { return m_lastError; }

private:
    int m_fd = -1;
    int m_lastError = 0;
};
} // namespace host
