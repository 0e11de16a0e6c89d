#include "json_util.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <rapidjson/error/en.h>

namespace veltrac {

QByteArray to_pretty_json(const rapidjson::Value& value)
{
    rapidjson::StringBuffer buf;
    JsonPrettyWriter writer(buf);
    value.Accept(writer);
    return QByteArray(buf.GetString(), qsizetype(buf.GetSize()));
}

bool parse_json(const QByteArray& bytes, rapidjson::Document& doc, QString* error)
{
    doc.Parse<rapidjson::kParseFullPrecisionFlag | rapidjson::kParseValidateEncodingFlag>(
        bytes.constData(), std::size_t(bytes.size()));
    if (doc.HasParseError()) {
        if (error)
            *error = QStringLiteral("invalid JSON at byte %1: %2")
                         .arg(doc.GetErrorOffset())
                         .arg(QString::fromUtf8(rapidjson::GetParseError_En(doc.GetParseError())));
        return false;
    }
    return true;
}

bool write_file_atomically(const QString& path, const QByteArray& data, QString* error)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    // Small data sits in the write buffer: an error while flushing it (a full disk) must fail
    // here, as commit would rename the cut-off file into place without a word.
    if (f.write(data) != data.size() || !f.flush()) {
        if (error)
            *error = f.errorString();
        f.cancelWriting();
        return false;
    }
    if (!f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

} // namespace veltrac
