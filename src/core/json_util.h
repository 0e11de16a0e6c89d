#pragma once
// JSON helpers shared by the project file and the settings file: a pretty writer with a 2-space
// indent, non-ASCII kept as is and reals in their shortest round-trip form, and atomic writes.

#include "number_format.h"

#include <QByteArray>
#include <QString>

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

namespace veltrac {

// PrettyWriter whose reals are written by shortest_real; Value::Accept is a template on the
// handler type, so this Double hides the base one.
class JsonPrettyWriter : public rapidjson::PrettyWriter<rapidjson::StringBuffer> {
public:
    explicit JsonPrettyWriter(rapidjson::StringBuffer& out)
        : rapidjson::PrettyWriter<rapidjson::StringBuffer>(out)
    {
        SetIndent(' ', 2);
    }
    bool Double(double d)
    {
        const std::string s = shortest_real(d);
        return RawValue(s.data(), s.size(), rapidjson::kNumberType);
    }
};

QByteArray to_pretty_json(const rapidjson::Value& value);

// Parses UTF-8 JSON with full-precision reals. On failure returns false and sets *error to the
// reason with its byte offset.
bool parse_json(const QByteArray& bytes, rapidjson::Document& doc, QString* error);

// Writes through a temporary file in the target's folder renamed into place, so a failed write
// leaves the previous file as it was.
bool write_file_atomically(const QString& path, const QByteArray& data, QString* error);

} // namespace veltrac
