// A fixed set of threads that run queued jobs in order of arrival: pages are rendered and
// actions run here, never on the threads that move bytes for the connections.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace jevhost {

class WorkerPool {
public:
    explicit WorkerPool(unsigned threads);
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    // Runs every job already queued, then joins the threads.
    ~WorkerPool();

    void post(std::function<void()> job);
    // Jobs queued or running.
    size_t pending() const;

private:
    void work();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    size_t running_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace jevhost
