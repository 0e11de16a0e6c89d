#pragma once
// The user settings file "Veltrac/config.json" in the application-data folder: language and
// theme, plus any other key found there, kept and written back in its place.

#include <QString>

#include <rapidjson/document.h>

#include <memory>
#include <optional>

namespace veltrac {

// A JSON object with at least "language" and "theme".
class Settings {
public:
    Settings();
    Settings(const Settings& other);
    Settings& operator=(const Settings& other);

    QString value(const char* key, const QString& fallback = {}) const;
    void set_value(const char* key, const QString& value);
    QString language() const { return value("language", QStringLiteral("fr")); }
    QString theme() const { return value("theme", QStringLiteral("solar")); }

    rapidjson::Document& doc() { return *doc_; }
    const rapidjson::Document& doc() const { return *doc_; }

private:
    std::unique_ptr<rapidjson::Document> doc_;
};

// {"language": "fr", "theme": "solar"}
Settings DEFAULT_SETTINGS();

// Folder "Veltrac" of APPDATA, or of the home folder when APPDATA is not set.
QString settings_file_path();

// Defaults overlaid with the file's keys; any error gives the defaults and a line on the error
// output.
Settings load_settings(const QString& path = settings_file_path());
// The settings of a file's text over the defaults; no value and *error set when the text is not
// a JSON object within the readers' limits.
std::optional<Settings> settings_from_json(const QByteArray& bytes, QString* error);
// Creates the folder when needed and leaves a file that holds the same text untouched; errors
// are reported on the error output only.
bool save_settings(const Settings& settings, const QString& path = settings_file_path());

} // namespace veltrac
