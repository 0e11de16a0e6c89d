/*
 * Wraps a project record in a small JSON document, writes it to a folder, and later finds, checks
 * and sorts what earlier runs left there. Whether a copy comes from a file or from bytes, it
 * passes parse_recovery_document, so the header and the project are read only after the same
 * checks. RecoverySession locks a file beside its copy, and recovery_copies_to_offer passes over a
 * copy whose lock it cannot take. AutosaveSchedule shares no state with the rest and only compares
 * clock readings.
 */
#include "recovery.h"

#include "json_util.h"
#include "serialization.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>

namespace veltrac {

namespace {

// Written into each copy as the value of "veltrac_recovery". The reader asks only that the key is
// there, so raising the number does not by itself turn older copies away.
constexpr int RECOVERY_FORMAT = 1;

// The session that holds a copy and the scan that looks for free ones must arrive at the same lock
// name, so both get it here. remove_stale_recovery_locks spells the same ending in its own pattern
// and has to change with it.
QString lock_path(const QString& copy_path)
{
    return copy_path + QStringLiteral(".lock");
}

qint64 steady_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The folder holds unsaved project data: readable by its owner only.
bool make_private_folder(const QString& folder)
{
    if (!QDir().mkpath(folder))
        return false;
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return true;
}

void set_error(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// A whole recovery file, parsed in place: the document's strings point into the bytes.
struct RecoveryDocument {
    // Declared before doc so that it is destroyed after it.
    QByteArray bytes;
    rapidjson::Document doc;
};

// Parses a whole recovery file with the project reader's limits, so a damaged copy is never
// offered.
bool parse_recovery_document(QByteArray bytes, RecoveryDocument& file, QString* error)
{
    // Moved in before parsing, since the strings of doc refer to this buffer and must last as long
    // as the caller's file.
    file.bytes = std::move(bytes);
    rapidjson::Document& doc = file.doc;
    if (!parse_json_in_place(file.bytes, doc, error))
        return false;
    // The [] operator needs a member that exists, so HasMember comes first. Later code reads
    // doc["project"] without a test of its own because of this check.
    if (!doc.IsObject() || !doc.HasMember("veltrac_recovery") || !doc.HasMember("project")
        || !doc["project"].IsObject()) {
        set_error(error, QStringLiteral("not a recovery copy"));
        return false;
    }
    return true;
}

bool read_recovery_document(const QString& path, RecoveryDocument& file, QString* error)
{
    std::optional<QByteArray> bytes = read_bounded_file(path, MAX_PROJECT_FILE_BYTES, error);
    return bytes && parse_recovery_document(std::move(*bytes), file, error);
}

} // namespace

QString recovery_folder(const QString& settings_path)
{
    return QFileInfo(settings_path).absoluteDir().filePath(QStringLiteral("recovery"));
}

QByteArray recovery_bytes(const rapidjson::Value& record,
                          const std::optional<QString>& original_path,
                          const QDateTime& written_at)
{
    rapidjson::StringBuffer buf;
    JsonPrettyWriter w(buf);
    w.StartObject();
    w.Key("veltrac_recovery");
    w.Int(RECOVERY_FORMAT);
    w.Key("original_path");
    if (original_path) {
        const QByteArray utf8 = original_path->toUtf8();
        w.String(utf8.constData(), rapidjson::SizeType(utf8.size()));
    } else {
        w.Null();
    }
    w.Key("written_at");
    // In UTC the text carries its own zone mark, so header_of reads back the same instant after a
    // change of time zone.
    const QByteArray when = written_at.toUTC().toString(Qt::ISODateWithMs).toUtf8();
    w.String(when.constData(), rapidjson::SizeType(when.size()));
    w.Key("project");
    record.Accept(w);
    w.EndObject();
    return QByteArray(buf.GetString(), qsizetype(buf.GetSize()));
}

bool write_recovery_copy(const QString& path, const QByteArray& bytes, QString* error)
{
    // Runs before every write, so a folder deleted during the session is made again.
    if (!make_private_folder(QFileInfo(path).absolutePath())) {
        set_error(error, QStringLiteral("cannot create the folder"));
        return false;
    }
    return write_file_atomically(path, bytes, error);
}

namespace {

RecoveryCopy header_of(const QString& path, const rapidjson::Document& doc)
{
    RecoveryCopy copy;
    copy.path = path;
    // An empty text counts as no path, and recovery_is_newer then treats the copy as one of a
    // project never saved.
    const QString original = json_string_member(doc, "original_path");
    if (!original.isEmpty())
        copy.original_path = original;
    copy.project_name = json_string_member(doc["project"], "name");
    copy.written_at = QDateTime::fromString(json_string_member(doc, "written_at"), Qt::ISODateWithMs);
    // A header without a usable time falls back to the file's own.
    if (!copy.written_at.isValid())
        copy.written_at = QFileInfo(path).lastModified();
    copy.written_at = copy.written_at.toUTC();
    return copy;
}

} // namespace

std::optional<RecoveryCopy> read_recovery_info(const QString& path, QString* error)
{
    RecoveryDocument file;
    if (!read_recovery_document(path, file, error))
        return std::nullopt;
    return header_of(path, file.doc);
}

std::optional<Project> load_recovery_project(const QString& path, QString* error,
                                             RecoveryCopy* info)
{
    RecoveryDocument file;
    if (!read_recovery_document(path, file, error))
        return std::nullopt;
    const rapidjson::Document& doc = file.doc;
    std::optional<Project> project = dict_to_project(doc["project"], error);
    if (!project)
        return std::nullopt;
    // The recovered state has not been saved to a project file, so the project starts as modified
    // although it was just read.
    project->modified = true;
    if (info)
        *info = header_of(path, doc);
    return project;
}

std::optional<Project> recovery_project_from_json(QByteArray bytes, QString* error)
{
    RecoveryDocument file;
    if (!parse_recovery_document(std::move(bytes), file, error))
        return std::nullopt;
    return dict_to_project(file.doc["project"], error);
}

bool recovery_is_newer(const RecoveryCopy& copy)
{
    if (!copy.original_path)
        return true;
    const QFileInfo file(*copy.original_path);
    if (!file.exists())
        return true;
    // Strictly later: a copy with exactly the time of its project file is not newer, and
    // recovery_copies_to_offer then removes it.
    return copy.written_at > file.lastModified().toUTC();
}

std::vector<RecoveryCopy> recovery_copies_to_offer(const QString& folder, QStringList* skipped)
{
    std::vector<RecoveryCopy> out;
    const QDir dir(folder);
    // The pattern ends at the suffix, so "x.vltc-recovery.lock" and "x.vltc-recovery.damaged" are
    // not listed.
    const QStringList names = dir.entryList({QStringLiteral("*") + RECOVERY_SUFFIX}, QDir::Files);
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        // A lock we can take belongs to no running session (a stale one is taken over); the
        // lock is released again at once, the copy stays where it is.
        QLockFile lock(lock_path(path));
        // With 0 a lock does not go stale by age; it is taken over only when the process that made
        // it is gone.
        lock.setStaleLockTime(0);
        if (!lock.tryLock(0))
            continue;
        lock.unlock();
        QString error;
        std::optional<RecoveryCopy> copy = read_recovery_info(path, &error);
        if (!copy) {
            // Reported once: set aside, it is not read at the next start.
            const QString aside = set_aside_recovery_copy(path);
            if (skipped)
                skipped->append(name + QStringLiteral(": ") + error
                                + (aside.isEmpty() ? QString()
                                                   : QStringLiteral(" (") + QFileInfo(aside).fileName()
                                                         + QStringLiteral(")")));
            continue;
        }
        if (!recovery_is_newer(*copy)) {
            remove_recovery_copy(path);
            continue;
        }
        out.push_back(std::move(*copy));
    }
    // Copies with equal times keep the order of the folder listing.
    std::stable_sort(out.begin(), out.end(), [](const RecoveryCopy& a, const RecoveryCopy& b) {
        return a.written_at > b.written_at;
    });
    return out;
}

QString set_aside_recovery_copy(const QString& path)
{
    // Tries ".damaged", then ".damaged-1" up to ".damaged-99", taking the first free name. A
    // rename that fails for a free name ends the search and is reported.
    for (int n = 0; n < 100; ++n) {
        const QString aside = path + DAMAGED_RECOVERY_SUFFIX
            + (n == 0 ? QString() : QStringLiteral("-%1").arg(n));
        if (QFileInfo::exists(aside))
            continue;
        if (QFile::rename(path, aside))
            return aside;
        break;
    }
    std::fprintf(stderr, "Veltrac: cannot set aside recovery copy %s\n", qPrintable(path));
    return {};
}

void remove_stale_recovery_locks(const QString& folder)
{
    const QDir dir(folder);
    const QStringList names =
        dir.entryList({QStringLiteral("*") + RECOVERY_SUFFIX + QStringLiteral(".lock")}, QDir::Files);
    for (const QString& name : names) {
        // A lock taken over is one of a process that no longer runs; unlocking removes it.
        QLockFile lock(dir.filePath(name));
        lock.setStaleLockTime(0);
        if (lock.tryLock(0))
            lock.unlock();
    }
}

bool remove_recovery_copy(const QString& path)
{
    // A file that is already gone counts as removed.
    if (QFile::exists(path) && !QFile::remove(path)) {
        std::fprintf(stderr, "Veltrac: cannot remove recovery copy %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// ---- RecoverySession ----

RecoverySession::RecoverySession(const QString& folder)
    : path_(QDir(folder).filePath(QStringLiteral("session-") + new_uuid() + RECOVERY_SUFFIX))
{
    // The lock file is created inside the folder, so the folder has to come first.
    make_private_folder(folder);
    lock_ = std::make_unique<QLockFile>(lock_path(path_));
    // Held for the whole run: never stale while the process lives.
    lock_->setStaleLockTime(0);
    // A failure is only reported; the session goes on with locked() false.
    if (!lock_->tryLock(0))
        std::fprintf(stderr, "Veltrac: cannot lock recovery copy %s\n", qPrintable(path_));
}

RecoverySession::~RecoverySession()
{
    lock_->unlock();
}

bool RecoverySession::locked() const
{
    return lock_->isLocked();
}

// ---- AutosaveSchedule ----

AutosaveSchedule::AutosaveSchedule(std::chrono::milliseconds interval, Clock clock)
    : interval_(interval), clock_(clock ? std::move(clock) : Clock(steady_ms))
{
    last_ = clock_();
}

bool AutosaveSchedule::due(bool modified) const
{
    // With an interval of 120000 and last_ at 5000, a copy is due from 125000 on. Time spent
    // unmodified counts too, so the first change after a long pause can be due at once.
    return modified && clock_() - last_ >= interval_.count();
}

} // namespace veltrac
