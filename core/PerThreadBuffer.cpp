// Threads by the system's numbers, which tell a live thread from one that
// has ended where the library's names are given again to new threads.

#include "core/PerThreadBuffer.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace mpc {

long threadNumber() {
    return syscall(SYS_gettid);
}

// Signal 0 only asks whether the thread is there.
bool threadAlive(long number) {
    return syscall(SYS_tgkill, static_cast<long>(getpid()), number, 0) == 0 || errno != ESRCH;
}

}  // namespace mpc
