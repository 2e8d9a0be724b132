/*
 * Runs one callable on its own thread: Start clears the ended flag, the thread sets it once the
 * work returns, and Join, which the destructor also calls, waits for it.
 */
#include "Host/Http/HttpWorker.h"

#include <system_error>

namespace host {
HttpWorker::~HttpWorker()
{
    Join();
}

// An earlier thread must be joined first, since assigning over a joinable std::thread terminates
// the program. After a false return, Ended stays false.
bool HttpWorker::Start(std::function<void()> work)
{
    m_ended.store(false, std::memory_order_release);
    try {
        m_thread = std::thread([this, work = std::move(work)] {
            work();
            m_ended.store(true, std::memory_order_release);
        });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void HttpWorker::Join()
{
    if (m_thread.joinable())
        m_thread.join();
}
} // namespace host
