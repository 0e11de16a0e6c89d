#pragma once
// The installation's configuration "config/app.json": display name, version and build.

#include <QString>

#include <optional>

namespace veltrac {

struct AppConfig {
    QString app_name;
    QString version;
    QString build;
};

// Reads a configuration file; no value and *error set when it is missing or not a JSON object.
std::optional<AppConfig> read_app_config(const QString& path, QString* error);

// The configuration read once from the resource folder. load_app_config must have succeeded
// before APP_CONFIG is used.
bool load_app_config(QString* error);
const AppConfig& APP_CONFIG();

} // namespace veltrac
