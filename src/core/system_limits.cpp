/*
 * Wraps a few process-wide system settings and a process check, each chosen per platform at
 * compile time. Where a platform lacks the feature, the setters do nothing and the check answers
 * true.
 */
#include "system_limits.h"

#include <QProcess>

#include <cerrno>
#include <csignal>
#include <limits>

#if defined(Q_OS_LINUX)
#include <sys/prctl.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif
#if defined(Q_OS_WIN)
#define NOMINMAX
#include <windows.h>
#endif

namespace veltrac {

void die_with_parent(QProcess& process)
{
#if defined(Q_OS_LINUX)
    const pid_t parent = ::getpid();
    // Runs in the child between fork and exec, so it has to be installed before the process
    // starts.
    process.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died before the signal was asked for.
        if (::getppid() != parent)
            ::_exit(127);
    });
#else
    Q_UNUSED(process);
#endif
}

void ignore_file_size_signal()
{
#if defined(SIGXFSZ)
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

void return_large_blocks_when_freed()
{
#if defined(__GLIBC__)
    // Setting the threshold by hand also turns off glibc's automatic adjustment of it.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
#endif
}

bool process_may_be_running(qint64 pid)
{
#if defined(Q_OS_UNIX)
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return true; // kill(0) or kill(-1) would name whole process groups
    // Signal 0 sends nothing; a refusal such as EPERM still means the process exists.
    return ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
#elif defined(Q_OS_WIN)
    if (pid <= 0 || pid > std::numeric_limits<DWORD>::max())
        return true;
    HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    if (!process)
        return ::GetLastError() != ERROR_INVALID_PARAMETER;
    // A zero wait only polls: an ended process is signalled, a live one times out.
    const DWORD state = ::WaitForSingleObject(process, 0);
    ::CloseHandle(process);
    return state == WAIT_TIMEOUT;
#else
    return true;
#endif
}

} // namespace veltrac
