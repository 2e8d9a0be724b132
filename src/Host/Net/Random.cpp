/*
 * Fills a buffer through getrandom, asking again for the rest after a short read or a signal and
 * stopping at another error.
 */
#include "Host/Net/Random.h"

#include <cerrno>
#include <cstdint>
#include <sys/random.h>

namespace host {
void RandomBytes(void* out, size_t size)
{
    auto* bytes = static_cast<uint8_t*>(out);
    size_t got = 0;
    while (got < size) {
        const ssize_t n = getrandom(bytes + got, size - got, 0);
        if (n > 0)
            got += static_cast<size_t>(n);
        else if (n < 0 && errno != EINTR)
            break;
    }
}
} // namespace host
