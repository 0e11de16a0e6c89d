#include "json_util.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>

#include <cstdint>
#include <string_view>

namespace veltrac {

QByteArray to_pretty_json(const rapidjson::Value& value)
{
    rapidjson::StringBuffer buf;
    JsonPrettyWriter writer(buf);
    value.Accept(writer);
    return QByteArray(buf.GetString(), qsizetype(buf.GetSize()));
}

namespace {

// Builds the document from the reader's events, handing each number to rapidjson's own
// full-precision conversion except a zero significand ("0e100", "-0.0E400"): rapidjson 1.1
// normalises that with clz(0) and returns a wrong value, where the exact value is a signed zero.
class ExactNumbers {
public:
    using Ch = char;
    explicit ExactNumbers(rapidjson::Document& doc) : doc_(doc) {}

    bool Null() { return doc_.Null(); }
    bool Bool(bool b) { return doc_.Bool(b); }
    bool Int(int i) { return doc_.Int(i); }
    bool Uint(unsigned u) { return doc_.Uint(u); }
    bool Int64(std::int64_t i) { return doc_.Int64(i); }
    bool Uint64(std::uint64_t u) { return doc_.Uint64(u); }
    bool Double(double d) { return doc_.Double(d); }
    bool RawNumber(const Ch* s, rapidjson::SizeType n, bool)
    {
        const std::string_view text(s, n);
        const std::string_view mantissa = text.substr(0, text.find_first_of("eE"));
        if (mantissa.find_first_of("123456789") == std::string_view::npos) {
            if (text.find_first_of(".eE") == std::string_view::npos)
                return doc_.Int(0); // "0" or "-0", as rapidjson reads them
            return doc_.Double(text.front() == '-' ? -0.0 : 0.0);
        }
        rapidjson::Document one;
        one.Parse<rapidjson::kParseFullPrecisionFlag>(s, n);
        if (one.HasParseError())
            return false;
        if (one.IsInt())
            return doc_.Int(one.GetInt());
        if (one.IsUint())
            return doc_.Uint(one.GetUint());
        if (one.IsInt64())
            return doc_.Int64(one.GetInt64());
        if (one.IsUint64())
            return doc_.Uint64(one.GetUint64());
        return doc_.Double(one.GetDouble());
    }
    bool String(const Ch* s, rapidjson::SizeType n, bool copy) { return doc_.String(s, n, copy); }
    bool Key(const Ch* s, rapidjson::SizeType n, bool copy) { return doc_.Key(s, n, copy); }
    bool StartObject() { return doc_.StartObject(); }
    bool EndObject(rapidjson::SizeType members) { return doc_.EndObject(members); }
    bool StartArray() { return doc_.StartArray(); }
    bool EndArray(rapidjson::SizeType elements) { return doc_.EndArray(elements); }

private:
    rapidjson::Document& doc_;
};

} // namespace

bool parse_json(const QByteArray& bytes, rapidjson::Document& doc, QString* error)
{
    rapidjson::ParseResult result;
    auto generate = [&](rapidjson::Document& handler) {
        ExactNumbers numbers(handler);
        rapidjson::MemoryStream memory(bytes.constData(), std::size_t(bytes.size()));
        rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> in(memory);
        rapidjson::Reader reader;
        result = reader.Parse<rapidjson::kParseNumbersAsStringsFlag
                              | rapidjson::kParseValidateEncodingFlag>(in, numbers);
        return !result.IsError();
    };
    doc.Populate(generate);
    if (result.IsError()) {
        if (error)
            *error = QStringLiteral("invalid JSON at byte %1: %2")
                         .arg(result.Offset())
                         .arg(QString::fromUtf8(rapidjson::GetParseError_En(result.Code())));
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
    if (f.write(data) != data.size()) {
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
