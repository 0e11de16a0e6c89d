/*
 * Keeps the settings as a JSON object, so keys this code does not know survive loading and saving.
 * Loading lays the file's members over the defaults and falls back to the defaults alone when the
 * file is absent or cannot be used. Saving compares the new text with the file first and writes
 * only when they differ.
 */
#include "user_settings.h"

#include "json_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace veltrac {

Settings::Settings() : doc_(std::make_unique<rapidjson::Document>())
{
    // A new RapidJSON document is null, and member lookups need an object.
    doc_->SetObject();
}

Settings::Settings(const Settings& other) : Settings()
{
    // A deep copy into this document's own allocator, so neither object depends on the other's
    // lifetime.
    doc_->CopyFrom(*other.doc_, doc_->GetAllocator());
}

Settings& Settings::operator=(const Settings& other)
{
    if (this != &other) {
        // A fresh document also releases the old pool; RapidJSON's default allocator does not free
        // single values that are replaced.
        auto fresh = std::make_unique<rapidjson::Document>();
        fresh->CopyFrom(*other.doc_, fresh->GetAllocator());
        doc_ = std::move(fresh);
    }
    return *this;
}

QString Settings::value(const char* key, const QString& fallback) const
{
    auto it = doc_->FindMember(key);
    // A member of another type, such as a number, counts as missing here but stays in the
    // document.
    if (it == doc_->MemberEnd() || !it->value.IsString())
        return fallback;
    return QString::fromUtf8(it->value.GetString(), int(it->value.GetStringLength()));
}

void Settings::set_value(const char* key, const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    auto& a = doc_->GetAllocator();
    // Passing the allocator copies the bytes, which is needed because `utf8` ends with this
    // function.
    rapidjson::Value v(utf8.constData(), rapidjson::SizeType(utf8.size()), a);
    auto it = doc_->FindMember(key);
    if (it != doc_->MemberEnd())
        it->value = v;
    else
        doc_->AddMember(rapidjson::Value(key, a), v, a);
}

Settings DEFAULT_SETTINGS()
{
    Settings s;
    s.set_value("language", QStringLiteral("fr"));
    s.set_value("theme", QStringLiteral("solar"));
    return s;
}

QString settings_file_path()
{
    QString base = qEnvironmentVariable("APPDATA");
    if (base.isEmpty())
        base = QDir::homePath();
    return QDir(base).filePath(QStringLiteral("Veltrac/config.json"));
}

std::optional<Settings> settings_from_json(const QByteArray& bytes, QString* error)
{
    rapidjson::Document file;
    if (!parse_json(bytes, file, error))
        return std::nullopt;
    if (!file.IsObject()) {
        if (error)
            *error = QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    // With {"theme": "darkly"} in the file, the theme becomes darkly and the language stays fr. If
    // a key appears twice in the file, the last one wins.
    Settings s = DEFAULT_SETTINGS();
    auto& a = s.doc().GetAllocator();
    for (auto& m : file.GetObject()) {
        // Copied with the allocator of `s`, because `file` and its memory are gone after the
        // return.
        rapidjson::Value v(m.value, a);
        auto it = s.doc().FindMember(m.name);
        if (it != s.doc().MemberEnd())
            it->value = v;
        else
            s.doc().AddMember(rapidjson::Value(m.name, a), v, a);
    }
    return s;
}

Settings load_settings(const QString& path)
{
    if (!QFileInfo::exists(path))
        return DEFAULT_SETTINGS();
    // A damaged file (a huge one, nesting without end, a pipe in its place) gives the defaults,
    // which the next save writes over it.
    QString error;
    const std::optional<QByteArray> bytes = read_bounded_file(path, MAX_SETTINGS_FILE_BYTES, &error);
    std::optional<Settings> s = bytes ? settings_from_json(*bytes, &error) : std::nullopt;
    if (!s) {
        std::fprintf(stderr, "Veltrac: settings %s ignored: %s\n", qPrintable(path),
                     qPrintable(error));
        return DEFAULT_SETTINGS();
    }
    return std::move(*s);
}

bool save_settings(const Settings& settings, const QString& path)
{
    const QByteArray text = to_pretty_json(settings.doc());
    // Every start applies the stored theme: a file that holds these very bytes is left alone
    // rather than written and flushed to disk again.
    QString error;
    if (QFileInfo(path).isFile()) {
        const std::optional<QByteArray> on_disk =
            read_bounded_file(path, MAX_SETTINGS_FILE_BYTES, &error);
        // An unreadable file leaves `on_disk` empty, so the code goes on to write.
        if (on_disk && *on_disk == text)
            return true;
    }
    // The folder may not exist yet at the first save. A failure here is not reported by itself; it
    // shows when the write fails.
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!write_file_atomically(path, text, &error)) {
        std::fprintf(stderr, "Veltrac: cannot write settings %s: %s\n", qPrintable(path),
                     qPrintable(error));
        return false;
    }
    return true;
}

} // namespace veltrac
