#include "raster/band_pool.h"

#include <algorithm>

namespace kelvaro::raster {

BandPool::BandPool(int threads) {
    for (int i = 1; i < threads; ++i)
        workers_.emplace_back([this] { workerLoop(); });
}

BandPool::~BandPool() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_)
        t.join();
}

BandPool& BandPool::shared() {
    // hardware_concurrency may answer 0 when it cannot tell.
    static BandPool pool(static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 64u)));
    return pool;
}

void BandPool::run(int count, const std::function<void(int)>& job) {
    if (count <= 0)
        return;
    std::unique_lock runLock(runMutex_, std::try_to_lock);
    if (!runLock || workers_.empty() || count == 1) {
        for (int i = 0; i < count; ++i)
            job(i);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        job_ = &job;
        count_ = count;
        next_.store(0, std::memory_order_relaxed);
        working_ = static_cast<int>(workers_.size());
        ++generation_;
    }
    wake_.notify_all();
    takeJobs();
    std::unique_lock lock(mutex_);
    // Every worker takes part in every run, if only to find nothing left, so that
    // none is still looking at this job when the next run starts.
    finished_.wait(lock, [this] { return working_ == 0; });
    job_ = nullptr;
}

void BandPool::takeJobs() {
    for (int i = next_.fetch_add(1, std::memory_order_relaxed); i < count_;
         i = next_.fetch_add(1, std::memory_order_relaxed))
        (*job_)(i);
}

void BandPool::workerLoop() {
    std::uint64_t seen = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
        if (stop_)
            return;
        seen = generation_;
        lock.unlock();
        takeJobs();
        lock.lock();
        if (--working_ == 0)
            finished_.notify_one();
    }
}

} // namespace kelvaro::raster
