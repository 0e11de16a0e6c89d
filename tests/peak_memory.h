#pragma once
// Peak memory of work done in a child process, measured with the kernel's own accounting
// (getrusage / wait4), so a test can hold a memory bound without timing anything. POSIX only.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace peak_memory {

// Runs `work` in a forked child and returns how far its peak resident size grew, in bytes;
// -1 when the child failed. The child starts with the parent's pages, so only the growth counts.
// The child has only the forking thread: keep `work` to plain core code.
inline qint64 peak_growth(const std::function<bool()>& work)
{
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe_fds[0]);
        rusage before{};
        ::getrusage(RUSAGE_SELF, &before);
        const bool ok = work();
        rusage after{};
        ::getrusage(RUSAGE_SELF, &after);
        const long long growth = ok ? (after.ru_maxrss - before.ru_maxrss) * 1024LL : -1;
        const ssize_t written = ::write(pipe_fds[1], &growth, sizeof growth);
        ::_exit(written == sizeof growth ? 0 : 1);
    }
    ::close(pipe_fds[1]);
    long long growth = -1;
    if (::read(pipe_fds[0], &growth, sizeof growth) != sizeof growth)
        growth = -1;
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return growth;
}

struct ProgramRun {
    int exit_code = -1; // -1: did not start or did not end normally
    qint64 peak_bytes = 0;
};

// Runs a program to its end with extra environment entries ("NAME=value") and returns its exit
// code and peak resident size. Its output goes where the test's goes.
inline ProgramRun run_program(const QString& program, const QStringList& args,
                              const QStringList& extra_env = {})
{
    std::vector<QByteArray> storage;
    storage.push_back(program.toLocal8Bit());
    for (const QString& a : args)
        storage.push_back(a.toLocal8Bit());
    const std::size_t argc = storage.size();
    QList<QByteArray> names;
    for (const QString& e : extra_env) {
        storage.push_back(e.toLocal8Bit());
        names << storage.back().left(storage.back().indexOf('=') + 1);
    }
    for (char** e = environ; *e; ++e) {
        const QByteArray entry(*e);
        if (!names.contains(entry.left(entry.indexOf('=') + 1)))
            storage.push_back(entry);
    }
    std::vector<char*> argv, envp;
    for (std::size_t i = 0; i < storage.size(); ++i)
        (i < argc ? argv : envp).push_back(storage[i].data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    ProgramRun run;
    const pid_t pid = ::fork();
    if (pid < 0)
        return run;
    if (pid == 0) {
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.peak_bytes = qint64(usage.ru_maxrss) * 1024;
    if (WIFEXITED(status))
        run.exit_code = WEXITSTATUS(status);
    return run;
}

} // namespace peak_memory
#endif

#if defined(__SANITIZE_ADDRESS__)
#include <atomic>
#include <cstddef>

extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                              void (*)(const volatile void*));
std::size_t __sanitizer_get_current_allocated_bytes();
std::size_t __sanitizer_get_allocated_size(const volatile void*);
int __sanitizer_get_ownership(const volatile void*);
}

namespace peak_memory {

// Under AddressSanitizer the resident size holds the sanitizer's shadow memory and quarantine,
// which are not the program's: its allocator's own count of the bytes the program holds is
// followed instead, through its allocation hooks, and the highest count kept.
namespace heap_detail {
inline std::atomic<long long> held{0};
inline std::atomic<long long> highest{0};
inline void on_malloc(const volatile void*, std::size_t size)
{
    const long long now = held += (long long)size;
    long long seen = highest.load();
    while (now > seen && !highest.compare_exchange_weak(seen, now)) {
    }
}
inline void on_free(const volatile void* p)
{
    if (p && __sanitizer_get_ownership(p))
        held -= (long long)__sanitizer_get_allocated_size(p);
}
} // namespace heap_detail

// Starts following the heap from what it holds now; call once, early in the process measured.
inline void follow_heap()
{
    heap_detail::held = (long long)__sanitizer_get_current_allocated_bytes();
    heap_detail::highest = heap_detail::held.load();
    __sanitizer_install_malloc_and_free_hooks(heap_detail::on_malloc, heap_detail::on_free);
}

// The most the heap held since follow_heap(), in bytes.
inline qint64 heap_peak()
{
    return heap_detail::highest.load();
}

} // namespace peak_memory
#endif
