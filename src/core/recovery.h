#pragma once
// Recovery copies of unsaved work. While a project is modified the window writes its record,
// with the path of the project file it stands for, to a private folder beside the user
// settings; a clean save, a new project or a normal close removes the copy. At start-up the
// copies left by sessions that ended without removing theirs are offered back.
//
// Each running window writes one file named after its session and holds a lock beside it, so a
// second window never offers (or removes) the copy of a window that is still running.

#include "models.h"
#include "user_settings.h"

#include <QDateTime>
#include <QLockFile>
#include <QString>
#include <QStringList>

#include <rapidjson/document.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace veltrac {

inline constexpr std::chrono::milliseconds AUTOSAVE_INTERVAL{2 * 60 * 1000};
inline constexpr char RECOVERY_SUFFIX[] = ".vltc-recovery";
// Appended to a copy that cannot be read, so it is never offered again.
inline constexpr char DAMAGED_RECOVERY_SUFFIX[] = ".damaged";

// Folder "recovery" beside the user settings file ("Veltrac/recovery").
QString recovery_folder(const QString& settings_path = settings_file_path());

// What a recovery copy says about itself.
struct RecoveryCopy {
    QString path;                         // the recovery file
    std::optional<QString> original_path; // the project file it stands for; none if never saved
    QString project_name;
    QDateTime written_at;                 // UTC
};

// The file text of a recovery copy: the project record wrapped with the original path and the
// time of writing. Safe to call on any thread: it only reads the record.
QByteArray recovery_bytes(const rapidjson::Value& record,
                          const std::optional<QString>& original_path,
                          const QDateTime& written_at);
// Creates the folder when needed and writes atomically: a crash or a full disk leaves the
// previous copy as it was.
bool write_recovery_copy(const QString& path, const QByteArray& bytes, QString* error);

// Reads the header of a recovery copy; no value (and the reason) for a file that is not one.
std::optional<RecoveryCopy> read_recovery_info(const QString& path, QString* error);
// The project of a recovery copy, marked modified; *info gets the copy's header.
std::optional<Project> load_recovery_project(const QString& path, QString* error,
                                             RecoveryCopy* info = nullptr);

// The project of a recovery copy's text, as load_recovery_project reads it from the file.
std::optional<Project> recovery_project_from_json(QByteArray bytes, QString* error);

// True when the copy was written after its project file was last modified, or when there is no
// such file (never saved, or moved away since).
bool recovery_is_newer(const RecoveryCopy& copy);

// The copies in a folder that no running session holds, newest first. Copies older than their
// project file are removed (the file holds later work); unreadable ones are set aside (renamed
// with DAMAGED_RECOVERY_SUFFIX, so they are reported once) and named in *skipped with the reason.
std::vector<RecoveryCopy> recovery_copies_to_offer(const QString& folder,
                                                   QStringList* skipped = nullptr);

// Renames a copy that cannot be read out of the way of every later start; the new path, or an
// empty text when it could not be renamed.
QString set_aside_recovery_copy(const QString& path);

// Removes the locks of sessions that no longer run (a window killed while its project was
// unmodified leaves a lock and no copy); the copies themselves stay.
void remove_stale_recovery_locks(const QString& folder);

// Removes a copy; true when no copy is left at the path.
bool remove_recovery_copy(const QString& path);

// The recovery file of one running window, locked for the window's lifetime.
class RecoverySession {
public:
    explicit RecoverySession(const QString& folder = recovery_folder());
    ~RecoverySession();
    RecoverySession(const RecoverySession&) = delete;
    RecoverySession& operator=(const RecoverySession&) = delete;

    const QString& path() const { return path_; }
    // Whether this session holds its lock (false when the folder cannot be written).
    bool locked() const;

private:
    QString path_;
    std::unique_ptr<QLockFile> lock_;
};

// Decides when the next copy is due: every `interval` while the project is modified, counted
// from the last copy or from the last restart (start-up, save, new project). The clock is
// injectable so tests need not wait.
class AutosaveSchedule {
public:
    using Clock = std::function<qint64()>; // milliseconds, monotonic
    explicit AutosaveSchedule(std::chrono::milliseconds interval = AUTOSAVE_INTERVAL,
                              Clock clock = {});

    std::chrono::milliseconds interval() const { return interval_; }
    void set_interval(std::chrono::milliseconds interval) { interval_ = interval; }
    // Counts from now on the given clock.
    void set_clock(Clock clock)
    {
        clock_ = std::move(clock);
        last_ = clock_();
    }
    bool due(bool modified) const;
    void mark_written() { last_ = clock_(); }
    void restart() { last_ = clock_(); }

private:
    std::chrono::milliseconds interval_;
    Clock clock_;
    qint64 last_ = 0;
};

} // namespace veltrac
