/*
 * Reads a JSON object from disk into three text fields and keeps the first successful read in one
 * function-local static, which load_app_config fills and APP_CONFIG hands out by reference.
 */
#include "config.h"

#include "json_util.h"
#include "utils_paths.h"

#include <QFile>

namespace veltrac {

namespace {
std::optional<AppConfig>& stored()
{
    static std::optional<AppConfig> c;
    return c;
}

// A missing key, or a value that is neither string nor number, gives empty text instead of an
// error, so read_app_config fails only on the file or its outer JSON.
QString text_of(const rapidjson::Value& obj, const char* key)
{
    auto it = obj.FindMember(key);
    if (it == obj.MemberEnd())
        return {};
    if (it->value.IsString())
        return QString::fromUtf8(it->value.GetString(), int(it->value.GetStringLength()));
    if (it->value.IsNumber())
        return format_shortest(it->value.GetDouble());
    return {};
}
} // namespace

std::optional<AppConfig> read_app_config(const QString& path, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = path + QStringLiteral(": ") + f.errorString();
        return std::nullopt;
    }
    rapidjson::Document doc;
    QString why;
    if (!parse_json(f.readAll(), doc, &why) || !doc.IsObject()) {
        if (error)
            *error = path + QStringLiteral(": ") + (why.isEmpty() ? QStringLiteral("not a JSON object") : why);
        return std::nullopt;
    }
    return AppConfig{text_of(doc, "app_name"), text_of(doc, "version"), text_of(doc, "build")};
}

bool load_app_config(QString* error)
{
    if (stored())
        return true;
    // A failed read stores no value, so the next call tries the file again.
    stored() = read_app_config(resource_path(QStringLiteral("config/app.json")), error);
    return stored().has_value();
}

const AppConfig& APP_CONFIG()
{
    static const AppConfig empty;
    return stored() ? *stored() : empty;
}

} // namespace veltrac
