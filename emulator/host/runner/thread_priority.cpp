#include "host/runner/thread_priority.h"

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

void applyThreadPriority(int setting) {
#if defined(__linux__)
    if (setting == 1) {
        sched_param param{};
        pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
    } else if (setting == 3 || setting == 4) {
        // A raised nice value rather than a real-time class: the emulation thread never
        // sleeps at Speed 0, and a real-time spinner could starve the others on a small
        // machine.
        const int nice = setting == 3 ? -5 : -10;
        setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), nice);
    }
#else
    (void)setting;
#endif
}
