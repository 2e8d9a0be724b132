#include "support/ReservedPort.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <random>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr int kFirstPort = 20000;
// Linux's first port for outgoing connections when the system does not say.
constexpr int kDefaultEphemeralStart = 32768;

// The first port the system gives outgoing connections; the ports below it are taken only by
// those who bind them.
int EphemeralStart()
{
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    int first = 0;
    if (range >> first && first > kFirstPort + 1000)
        return first;
    return kDefaultEphemeralStart;
}

// Whether a socket of the type binds to the port on every address.
bool Binds(int type, int port)
{
    const int fd = socket(AF_INET, type, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return bound;
}
} // namespace

ReservedPort::ReservedPort()
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "zorvane-test-ports";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const int count = EphemeralStart() - kFirstPort;
    const int offset = static_cast<int>(std::random_device{}() % static_cast<unsigned>(count));
    for (int i = 0; i < count; ++i) {
        const int port = kFirstPort + (offset + i) % count;
        const std::string name = (folder / (std::to_string(port) + ".lock")).string();
        const int lock = open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (lock < 0)
            return;
        if (flock(lock, LOCK_EX | LOCK_NB) == 0 && Binds(SOCK_STREAM, port) && Binds(SOCK_DGRAM, port)) {
            m_port = port;
            m_lock = lock;
            return;
        }
        close(lock);
    }
}

ReservedPort::~ReservedPort()
{
    if (m_lock >= 0)
        close(m_lock);
}
