#pragma once

// A small pool of threads that paints the bands of a frame together with the
// thread that asks. It is made once, sized to the machine, and its threads sleep
// between frames.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kelvaro::raster {

class BandPool {
public:
    // threads: how many threads run jobs, the caller's included (at least 1).
    explicit BandPool(int threads);
    ~BandPool();
    BandPool(const BandPool&) = delete;
    BandPool& operator=(const BandPool&) = delete;

    // The pool of the process: one thread for each of the machine's cores.
    static BandPool& shared();

    int threads() const { return static_cast<int>(workers_.size()) + 1; }

    // Runs job(0) to job(count - 1), spread over the pool's threads and the calling
    // thread, and returns when every one has finished. While another thread's run
    // is under way, the jobs run on the calling thread alone. A job must not throw.
    void run(int count, const std::function<void(int)>& job);

private:
    void workerLoop();
    void takeJobs();

    std::vector<std::thread> workers_;
    std::mutex runMutex_; // one run at a time
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    std::uint64_t generation_ = 0;
    int working_ = 0;
    bool stop_ = false;
    const std::function<void(int)>* job_ = nullptr;
    int count_ = 0;
    std::atomic<int> next_{0};
};

} // namespace kelvaro::raster
