// The band pool: every job runs once, the caller takes part, and runs asked for
// from two threads at once both finish.

#include "raster/band_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace kelvaro::raster {
namespace {

TEST(BandPool, RunsEveryJobOnceAndReturnsWhenAllHaveFinished) {
    for (int threads : {1, 2, 5}) {
        BandPool pool(threads);
        EXPECT_EQ(pool.threads(), threads);
        for (int count : {0, 1, 3, 64}) {
            // Plain ints, written by whichever thread runs the job: a job still running
            // after run() returned, or a job run twice, shows here (and to the sanitizers).
            std::vector<int> runs(static_cast<size_t>(count), 0);
            pool.run(count, [&](int i) { ++runs[static_cast<size_t>(i)]; });
            for (int i = 0; i < count; ++i)
                EXPECT_EQ(runs[static_cast<size_t>(i)], 1) << threads << " threads, job " << i;
        }
    }
}

TEST(BandPool, RunsFromTwoThreadsAtOnceBothFinish) {
    BandPool pool(3);
    std::atomic<int> done{0};
    auto many = [&] {
        for (int round = 0; round < 200; ++round) {
            std::vector<int> runs(16, 0);
            pool.run(16, [&](int i) { ++runs[static_cast<size_t>(i)]; });
            for (int r : runs)
                if (r == 1)
                    done.fetch_add(1, std::memory_order_relaxed);
        }
    };
    std::thread other(many);
    many();
    other.join();
    EXPECT_EQ(done.load(), 2 * 200 * 16);
}

} // namespace
} // namespace kelvaro::raster
