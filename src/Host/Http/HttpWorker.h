#pragma once
// A thread that runs one HTTP request. The thread sets its "ended" flag as its last act, so the
// main thread can look without waiting and join only a worker that is done.

#include <atomic>
#include <functional>
#include <thread>

namespace host {
class HttpWorker {
public:
    HttpWorker() = default;
    ~HttpWorker();
    HttpWorker(const HttpWorker&) = delete;
    HttpWorker& operator=(const HttpWorker&) = delete;

    // Starts the thread; false when it cannot be made.
    bool Start(std::function<void()> work);
    bool Ended() const { return m_ended.load(std::memory_order_acquire); }
    // Waits for the thread to end.
    void Join();

private:
    std::thread m_thread;
    std::atomic<bool> m_ended{false};
};
} // namespace host
