// The least any program woken ten times a second costs on this machine: it
// sleeps to the next tenth of a second and does nothing else. bench/idle.sh
// measures it beside Kelvaro, whose idle check keeps a 0.1-second timer.

#include <ctime>

int main() {
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (;;) {
        next.tv_nsec += 100'000'000;
        if (next.tv_nsec >= 1'000'000'000) {
            next.tv_nsec -= 1'000'000'000;
            ++next.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
}
