#pragma once
// JSON helpers shared by the project file and the settings file: a pretty writer with a 2-space
// indent, non-ASCII kept as is and reals in their shortest round-trip form, and atomic writes.

#include "number_format.h"

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>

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

// A JSON number token converted exactly (std::from_chars): rapidjson's own conversion misreads
// some inputs ("0e100", overflows on long numbers). Below the smallest double reads as ±0;
// above the largest double gives no value.
struct JsonNumber {
    enum Kind { Int64, Uint64, Double } kind;
    std::int64_t i;
    std::uint64_t u;
    double d;
};
std::optional<JsonNumber> exact_json_number(std::string_view text);

// The text of a string member of a JSON object; empty when missing or not a string.
QString json_string_member(const rapidjson::Value& obj, const char* key);

// Hands a converted number to a rapidjson handler (a document being built).
template <typename Handler>
bool add_number(Handler& handler, const JsonNumber& v)
{
    switch (v.kind) {
    case JsonNumber::Int64:
        return handler.Int64(v.i);
    case JsonNumber::Uint64:
        return handler.Uint64(v.u);
    case JsonNumber::Double:
        break;
    }
    return handler.Double(v.d);
}

// Builds a document from a rapidjson reader's events, numbers converted by exact_json_number.
// Optional checks: a nesting limit (refused before it costs memory) and decoded texts that must
// be UTF-8 (an escaped lone surrogate passes the reader but decodes to bytes that are not).
class JsonDocumentBuilder {
public:
    using Ch = char;
    struct Checks {
        int max_depth = 0; // 0: no limit
        bool utf8_texts = false;
    };
    JsonDocumentBuilder(rapidjson::Document& doc, Checks checks) : doc_(doc), checks_(checks) {}

    QString error; // set when the builder stopped the parse

    bool Null() { return doc_.Null(); }
    bool Bool(bool b) { return doc_.Bool(b); }
    bool Int(int i) { return doc_.Int(i); }
    bool Uint(unsigned u) { return doc_.Uint(u); }
    bool Int64(std::int64_t i) { return doc_.Int64(i); }
    bool Uint64(std::uint64_t u) { return doc_.Uint64(u); }
    bool Double(double d) { return doc_.Double(d); }
    bool RawNumber(const Ch* s, rapidjson::SizeType n, bool copy);
    bool String(const Ch* s, rapidjson::SizeType n, bool copy)
    {
        return utf8(s, n) && doc_.String(s, n, copy);
    }
    bool Key(const Ch* s, rapidjson::SizeType n, bool copy)
    {
        return utf8(s, n) && doc_.Key(s, n, copy);
    }
    bool StartObject() { return deeper() && doc_.StartObject(); }
    bool EndObject(rapidjson::SizeType members)
    {
        --depth_;
        return doc_.EndObject(members);
    }
    bool StartArray() { return deeper() && doc_.StartArray(); }
    bool EndArray(rapidjson::SizeType elements)
    {
        --depth_;
        return doc_.EndArray(elements);
    }

private:
    bool utf8(const Ch* s, rapidjson::SizeType n);
    bool deeper();

    rapidjson::Document& doc_;
    Checks checks_;
    int depth_ = 0;
};

// Nesting deeper than any document of ours has is refused before it costs memory; the parse is
// iterative, so no nesting can exhaust the stack either.
inline constexpr int MAX_JSON_DEPTH = 64;
// Largest project file or recovery copy read: sheets are embedded at 200 MB at most each.
inline constexpr qint64 MAX_PROJECT_FILE_BYTES = qint64(2) * 1024 * 1024 * 1024;
// Largest user settings file read: a language, a theme and a list of recent projects.
inline constexpr qint64 MAX_SETTINGS_FILE_BYTES = 1024 * 1024;

// Reads a whole file of at most max_bytes. Only a regular file (after following links) is
// opened: a FIFO or a device would block or never end, so it is refused at once, as is a file
// larger than the limit (a sparse file declares any size for free).
std::optional<QByteArray> read_bounded_file(const QString& path, qint64 max_bytes,
                                            QString* error);

// The one JSON entry point of every reader: UTF-8 with full-precision reals, a leading
// byte-order mark skipped, at most MAX_JSON_DEPTH levels, decoded texts that are UTF-8. On
// failure returns false and sets *error to the reason with its byte offset.
bool parse_json(const QByteArray& bytes, rapidjson::Document& doc, QString* error);
// The same, parsed in place: the strings of the document point into `buffer`, which must
// outlive it. For the large documents (projects, recovery copies), which are not copied again.
bool parse_json_in_place(QByteArray& buffer, rapidjson::Document& doc, QString* error);

// Writes all of `data` and flushes it. A short write is tried again for the rest, so a full disk
// or the file-size limit is reported by its own reason ("No space left on device", "File too
// large"), not as an unknown error.
bool write_whole(QFileDevice& file, const QByteArray& data);

// Writes through a temporary file in the target's folder renamed into place, so a failed write
// leaves the previous file as it was.
bool write_file_atomically(const QString& path, const QByteArray& data, QString* error);

} // namespace veltrac
