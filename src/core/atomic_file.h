#pragma once
// A file replaced as a whole: written under a temporary name of the program's own beside its
// target, synced to disk and renamed over it, so a failed or killed save leaves the previous file
// as it was. On file systems without unnamed temporary files (FAT, SMB) a killed save leaves its
// temporary file behind; the name tells which machine and process wrote it, so the next save into
// that folder removes those of processes that no longer run, and only those.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>

namespace veltrac {

class AtomicFile {
public:
    explicit AtomicFile(const QString& path);
    ~AtomicFile(); // a file not committed is discarded
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file (after removing dead saves' leftovers in the folder).
    bool open();
    // Writes all of `data`; a short write is tried again, so a full disk or the file-size limit
    // is reported by its own reason.
    bool write(const QByteArray& data);
    // Syncs the temporary file and renames it over the target.
    bool commit();
    void discard();

    QString path() const { return path_; }
    QString temporary_path() const { return temp_path_; }
    QString error_string() const { return error_; }

private:
    bool fail(const QString& why);

    QString path_;   // as given
    QString target_; // after following links: the file that is replaced
    QString temp_path_;
    QString error_;
    std::unique_ptr<QFile> file_;
};

// The temporary name a save of `target` by this process uses (its `serial`-th).
QString save_temporary_name(const QString& target_file_name, quint64 serial);
// Removes the temporary files of killed saves in `folder`: named as ours, by this machine, by a
// process that no longer runs, regular files of this user. Returns how many were removed.
int remove_dead_save_leftovers(const QString& folder);

} // namespace veltrac
