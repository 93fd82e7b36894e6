/*
 * Runs posted jobs on a fixed set of threads that share one mutex-guarded queue. post() appends a
 * job and wakes one thread. Each thread's work() loop takes jobs from the front until the
 * destructor sets stopping_ and the queue is empty.
 */
#include "worker_pool.h"

namespace jevhost {

WorkerPool::WorkerPool(unsigned threads)
{
    // Asking for zero threads still starts one, so posted jobs always run.
    for (unsigned i = 0; i < (threads == 0 ? 1 : threads); ++i)
        threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

void WorkerPool::post(std::function<void()> job)
{
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

size_t WorkerPool::pending() const
{
    std::lock_guard lock(mutex_);
    return jobs_.size() + running_;
}

void WorkerPool::work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty())
            return;  // stopping, and nothing left to run
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        // running_ rises before the lock is released, so pending() keeps counting a job while it
        // runs outside the lock.
        ++running_;
        lock.unlock();
        job();
        lock.lock();
        --running_;
    }
}

}  // namespace jevhost
