#include "json_util.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>

#include <algorithm>
#include <charconv>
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

// After std::from_chars found a number out of range: true when it lies below the smallest
// double (so it reads as zero, as rapidjson has it), false when it lies above the largest.
bool below_smallest_double(std::string_view text)
{
    const auto e = text.find_first_of("eE");
    const std::string_view mantissa = text.substr(0, e);
    const auto point = std::min(mantissa.find('.'), mantissa.size());
    const auto first = mantissa.find_first_of("123456789");
    // Decimal position of the first significant digit, then shifted by the exponent.
    long long magnitude = first < point ? (long long)(point - first)
                                        : 1 - (long long)(first - point);
    if (e != std::string_view::npos) {
        long long exponent = 0;
        std::string_view digits = text.substr(e + 1);
        const bool negative = !digits.empty() && digits.front() == '-';
        if (!digits.empty() && (digits.front() == '-' || digits.front() == '+'))
            digits.remove_prefix(1);
        for (char c : digits)
            exponent = std::min(exponent * 10 + (c - '0'), 100000LL);
        magnitude += negative ? -exponent : exponent;
    }
    return magnitude < 0;
}

} // namespace

QString json_string_member(const rapidjson::Value& obj, const char* key)
{
    if (!obj.IsObject())
        return {};
    auto it = obj.FindMember(key);
    if (it == obj.MemberEnd() || !it->value.IsString())
        return {};
    return QString::fromUtf8(it->value.GetString(), int(it->value.GetStringLength()));
}

std::optional<JsonNumber> exact_json_number(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    const char* const s = text.data();
    const char* const end = s + text.size();
    if (text.find_first_of(".eE") == std::string_view::npos) {
        // Integers as rapidjson stores them; past 64 bits they become reals.
        if (text.front() == '-') {
            std::int64_t i = 0;
            if (const auto r = std::from_chars(s, end, i); r.ec == std::errc() && r.ptr == end)
                return JsonNumber{JsonNumber::Int64, i, 0, 0.0};
        } else {
            std::uint64_t u = 0;
            if (const auto r = std::from_chars(s, end, u); r.ec == std::errc() && r.ptr == end)
                return JsonNumber{JsonNumber::Uint64, 0, u, 0.0};
        }
    }
    double d = 0.0;
    const auto r = std::from_chars(s, end, d);
    if (r.ec == std::errc::result_out_of_range && below_smallest_double(text))
        return JsonNumber{JsonNumber::Double, 0, 0, text.front() == '-' ? -0.0 : 0.0};
    if (r.ec != std::errc() || r.ptr != end)
        return std::nullopt;
    return JsonNumber{JsonNumber::Double, 0, 0, d};
}

namespace {

// Builds the document from the reader's events, converting numbers with std::from_chars:
// rapidjson 1.1's own full-precision conversion misreads some inputs ("0e100" gives a huge
// value) and overflows its own integers on long ones.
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
        const auto v = exact_json_number(std::string_view(s, n));
        return v && add_number(doc_, *v);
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
