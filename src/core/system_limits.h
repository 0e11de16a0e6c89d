#pragma once
// What the operating system sets around the program's own resources: child processes that must
// not outlive it, and the file-size limit. (Physical memory: picture_cache.h.)

#include <QtGlobal>

class QProcess;

namespace veltrac {

// Makes a process about to start die with this one (a parent-death signal on Linux), so a
// killed program leaves no renderer working on.
void die_with_parent(QProcess& process);

// A write past the file-size limit fails with EFBIG and is reported like any write error,
// instead of SIGXFSZ ending the program.
void ignore_file_size_signal();

// Blocks of a megabyte and more (sheet pictures, page files) go back to the system when freed.
// The C library's default raises that threshold as soon as one such block is freed, after which
// the pictures a budget drops stay with the process as free heap: a PDF import kept three times
// its budget that way.
void return_large_blocks_when_freed();

// False only when no process of this id runs on this machine; a process that cannot be looked
// at (another user's) and an id no process can have count as running, so nothing is taken
// from them.
bool process_may_be_running(qint64 pid);

} // namespace veltrac
