// A slow disk for the desktop tests, loaded with LD_PRELOAD: fsync and
// fdatasync wait KELVARO_TEST_FSYNC_DELAY_MS milliseconds (2000 when unset)
// before doing their work, as they can on a busy or failing drive.

#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <time.h>

static void waitForTheDisk(void) {
    const char* text = getenv("KELVARO_TEST_FSYNC_DELAY_MS");
    const long ms = text && *text ? strtol(text, NULL, 10) : 2000;
    if (ms <= 0)
        return;
    struct timespec left = {ms / 1000, (ms % 1000) * 1000000L};
    // A signal cuts the wait short; the rest of it is still waited.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

int fsync(int fd) {
    const int saved = errno;
    waitForTheDisk();
    errno = saved;
    int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    if (!real) {
        errno = ENOSYS;
        return -1;
    }
    return real(fd);
}

int fdatasync(int fd) {
    const int saved = errno;
    waitForTheDisk();
    errno = saved;
    int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
    if (!real) {
        errno = ENOSYS;
        return -1;
    }
    return real(fd);
}
