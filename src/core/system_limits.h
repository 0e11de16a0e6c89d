#pragma once
// What the operating system sets around the program's own resources: physical memory, child
// processes that must not outlive it, and the file-size limit.

#include <QtGlobal>

class QProcess;

namespace veltrac {

// Bytes of physical memory; 4 GB when the system does not say.
qint64 physical_memory_bytes();

// Makes a process about to start die with this one (a parent-death signal on Linux), so a
// killed program leaves no renderer working on.
void die_with_parent(QProcess& process);

// A write past the file-size limit fails with EFBIG and is reported like any write error,
// instead of SIGXFSZ ending the program.
void ignore_file_size_signal();

} // namespace veltrac
