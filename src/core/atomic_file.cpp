#include "atomic_file.h"

#include "json_util.h"
#include "system_limits.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <system_error>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <unistd.h>
#elif defined(Q_OS_WIN)
#include <io.h>
#endif

namespace veltrac {

namespace {

constexpr const char* SUFFIX = ".veltrac-tmp";
// Room for the rest of the name within the 255 bytes most file systems allow.
constexpr int MAX_TARGET_PART = 180;

// The machine's name as it can stand in a file name on any file system.
const QString& host_part()
{
    static const QString host = [] {
        QString name = QSysInfo::machineHostName().left(32);
        for (QChar& c : name)
            if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('-'))
                c = QLatin1Char('-');
        return name.isEmpty() ? QStringLiteral("host") : name;
    }();
    return host;
}

std::filesystem::path fs_path(const QString& path)
{
    return std::filesystem::path(path.toStdU16String());
}

// The data of the temporary file on disk before it takes the target's name: a crash after the
// rename must not leave a target of zeros. File systems that cannot sync (some network shares)
// say so with EINVAL; their data goes with the close.
QString sync_to_disk(QFile& file)
{
#if defined(Q_OS_UNIX)
    if (::fsync(file.handle()) == 0 || errno == EINVAL || errno == ENOTSUP)
        return {};
#elif defined(Q_OS_WIN)
    if (::_commit(file.handle()) == 0)
        return {};
#else
    Q_UNUSED(file);
    return {};
#endif
    return QString::fromStdString(std::generic_category().message(errno));
}

// Makes the rename itself last through a power cut; best effort.
void sync_folder(const QString& folder)
{
#if defined(Q_OS_UNIX)
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(folder);
#endif
}

std::atomic<quint64> next_serial{1};

} // namespace

QString save_temporary_name(const QString& target_file_name, quint64 serial)
{
    return target_file_name.left(MAX_TARGET_PART) + QLatin1Char('.') + host_part()
        + QLatin1Char('-') + QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-')
        + QString::number(serial) + QLatin1String(SUFFIX);
}

int remove_dead_save_leftovers(const QString& folder)
{
    static const QRegularExpression name_re(
        QStringLiteral("^.+\\.([A-Za-z0-9-]{1,32})-(\\d{1,10})-\\d{1,20}\\.veltrac-tmp$"));
    const QDir dir(folder);
    const qint64 own_pid = QCoreApplication::applicationPid();
    int removed = 0;
    const auto entries = dir.entryInfoList({QStringLiteral("*") + QLatin1String(SUFFIX)},
                                           QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& info : entries) {
        const auto m = name_re.match(info.fileName());
        if (!m.hasMatch() || m.captured(1) != host_part() || info.isSymLink() || !info.isFile())
            continue; // not ours, or written on another machine sharing the folder
#if defined(Q_OS_UNIX)
        if (info.ownerId() != ::getuid())
            continue;
#endif
        const qint64 pid = m.captured(2).toLongLong();
        if (pid == own_pid || process_may_be_running(pid))
            continue; // a save that may still be going on
        if (QFile::remove(info.absoluteFilePath()))
            ++removed;
    }
    return removed;
}

AtomicFile::AtomicFile(const QString& path) : path_(path), target_(path) {}

AtomicFile::~AtomicFile()
{
    discard();
}

bool AtomicFile::fail(const QString& why)
{
    error_ = why;
    return false;
}

bool AtomicFile::open()
{
    discard();
    error_.clear();
    QFileInfo existing(path_);
    // A link is written through: the file it names is replaced, the link stays.
    target_ = path_;
    if (existing.isSymLink()) {
        int depth = 128;
        while (--depth && existing.isSymLink())
            existing.setFile(existing.symLinkTarget());
        if (depth > 0)
            target_ = existing.filePath();
    }
    if (existing.isDir())
        return fail(QStringLiteral("Filename refers to a directory"));
    if (existing.exists() && !existing.isWritable())
        return fail(QStringLiteral("Existing file %1 is not writable").arg(path_));
    const QFileInfo target(target_);
    const QDir folder = target.absoluteDir();
    remove_dead_save_leftovers(folder.path());
    // Until the target's permissions are copied, only its owner may read what is written.
    const QFile::Permissions initial = existing.exists()
        ? QFile::ReadOwner | QFile::WriteOwner
        : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup
            | QFile::ReadOther | QFile::WriteOther;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp_path_ = folder.filePath(save_temporary_name(target.fileName(), next_serial++));
        file_ = std::make_unique<QFile>(temp_path_);
        if (file_->open(QIODevice::WriteOnly | QIODevice::NewOnly, initial)) {
            if (existing.exists())
                file_->setPermissions(existing.permissions());
            return true;
        }
        // A name taken (a leftover of an earlier process with this id): try the next one.
        const bool taken = QFileInfo::exists(temp_path_);
        error_ = file_->errorString();
        file_.reset();
        temp_path_.clear();
        if (!taken)
            return false;
    }
    return false;
}

bool AtomicFile::write(const QByteArray& data)
{
    if (!file_)
        return fail(QStringLiteral("the file is not open"));
    if (!write_whole(*file_, data))
        return fail(file_->errorString());
    return true;
}

bool AtomicFile::commit()
{
    if (!file_)
        return fail(error_.isEmpty() ? QStringLiteral("the file is not open") : error_);
    const QString not_synced = file_->flush() ? sync_to_disk(*file_) : file_->errorString();
    if (!not_synced.isEmpty()) {
        fail(not_synced);
        discard();
        return false;
    }
    file_->close();
    if (file_->error() != QFileDevice::NoError) {
        fail(file_->errorString());
        discard();
        return false;
    }
    file_.reset();
    std::error_code ec;
    std::filesystem::rename(fs_path(temp_path_), fs_path(target_), ec);
    if (ec) {
        fail(QString::fromStdString(ec.message()));
        QFile::remove(temp_path_);
        temp_path_.clear();
        return false;
    }
    sync_folder(QFileInfo(target_).absolutePath());
    temp_path_.clear();
    return true;
}

void AtomicFile::discard()
{
    if (!file_)
        return;
    file_->close();
    file_->remove();
    file_.reset();
    temp_path_.clear();
}

} // namespace veltrac
