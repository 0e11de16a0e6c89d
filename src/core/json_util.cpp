/*
 * Turns JSON bytes into rapidjson documents and back, and moves whole files in and out of memory.
 * Both parse functions refuse NUL bytes, step over a byte-order mark and meet in parse_stream,
 * where a rapidjson reader drives a JsonDocumentBuilder. The reader hands numbers over as raw
 * text, so that exact_json_number and not rapidjson converts them. When the builder refuses
 * something, the reader stops and the builder's own reason goes into the message. The file
 * functions deal in plain bytes and do not look at their content.
 */
#include "json_util.h"

#include "atomic_file.h"

#include <QDir>
#include <QFileInfo>

#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cstdint>
#include <string_view>

namespace veltrac {

QByteArray to_pretty_json(const rapidjson::Value& value)
{
    rapidjson::StringBuffer buf;
    JsonPrettyWriter writer(buf);
    value.Accept(writer);
    // Copies the text, since buf and its memory end with this call.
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
        // The cap keeps a very long exponent from overflowing the sum; 100000 is already far
        // outside the range of a double.
        for (char c : digits)
            exponent = std::min(exponent * 10 + (c - '0'), 100000LL);
        // For 1e-400 the first digit stands at position 1, and 1 - 400 = -399 means too small. For
        // 0.001e400 it stands at -2, and -2 + 400 = 398 means too large.
        magnitude += negative ? -exponent : exponent;
    }
    return magnitude < 0;
}

} // namespace

QString json_string_member(const rapidjson::Value& obj, const char* key)
{
    if (!obj.IsObject())
        return {};
    // FindMember may only be called on an object, hence the check before it.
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
            // Both conditions count: from_chars stops without an error at the first character it
            // cannot use, so r.ptr tells whether the whole token was read.
            if (const auto r = std::from_chars(s, end, i); r.ec == std::errc() && r.ptr == end)
                return JsonNumber{JsonNumber::Int64, i, 0, 0.0};
        } else {
            // 18446744073709551615 still fits here; one more is out of range and falls through to
            // the conversion to a double below.
            std::uint64_t u = 0;
            if (const auto r = std::from_chars(s, end, u); r.ec == std::errc() && r.ptr == end)
                return JsonNumber{JsonNumber::Uint64, 0, u, 0.0};
        }
    }
    double d = 0.0;
    const auto r = std::from_chars(s, end, d);
    // from_chars gives the same error for too large and too small and leaves d unset, so the text
    // itself has to decide. The sign is kept: -1e-400 becomes -0.0.
    if (r.ec == std::errc::result_out_of_range && below_smallest_double(text))
        return JsonNumber{JsonNumber::Double, 0, 0, text.front() == '-' ? -0.0 : 0.0};
    if (r.ec != std::errc() || r.ptr != end)
        return std::nullopt;
    return JsonNumber{JsonNumber::Double, 0, 0, d};
}

// Called for each number because parse_stream asks for numbers as strings. The copy flag can be
// ignored, as the text is converted at once and not kept.
bool JsonDocumentBuilder::RawNumber(const Ch* s, rapidjson::SizeType n, bool)
{
    const auto v = exact_json_number(std::string_view(s, n));
    if (!v) {
        error = QStringLiteral("number %1 is out of range")
                    .arg(QString::fromLatin1(s, qMin<qsizetype>(n, 40)));
        // Returning false makes the reader stop with a termination error; parse_stream then
        // reports the text set in error.
        return false;
    }
    return add_number(doc_, *v);
}

bool JsonDocumentBuilder::utf8(const Ch* s, rapidjson::SizeType n)
{
    // Runs before the text is handed to doc_, so a refused string or key never enters the
    // document.
    if (!checks_.utf8_texts || QByteArrayView(s, n).isValidUtf8())
        return true;
    error = QStringLiteral("text that is not UTF-8");
    return false;
}

bool JsonDocumentBuilder::deeper()
{
    // The level is counted before the container is opened: with a limit of 64 the 64th nested
    // level passes and the 65th is refused. EndObject and EndArray count back down, so siblings do
    // not add up.
    if (++depth_ <= checks_.max_depth || checks_.max_depth == 0)
        return true;
    error = QStringLiteral("nested more than %1 levels").arg(checks_.max_depth);
    return false;
}

namespace {

qsizetype byte_order_mark(const QByteArray& bytes)
{
    return bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
}

// Returns false in every case, so that a caller can report and fail in one statement; a null error
// is allowed.
bool parse_failure(QString* error, qsizetype offset, const QString& reason)
{
    if (error)
        *error = QStringLiteral("invalid JSON at byte %1: %2").arg(offset).arg(reason);
    return false;
}

template <unsigned Flags, typename Stream>
bool parse_stream(Stream& in, rapidjson::Document& doc, qsizetype skip, QString* error)
{
    rapidjson::ParseResult result;
    QString builder_error;
    auto generate = [&](rapidjson::Document& handler) {
        JsonDocumentBuilder builder(handler, {MAX_JSON_DEPTH, true});
        rapidjson::Reader reader;
        // The iterative flag keeps the parser's state on the heap instead of recursing for each
        // nested level.
        result = reader.Parse<Flags | rapidjson::kParseIterativeFlag
                              | rapidjson::kParseNumbersAsStringsFlag>(in, builder);
        builder_error = builder.error;
        return !result.IsError();
    };
    // Populate runs the generator and takes the built value as the document's root only if it
    // returns true.
    doc.Populate(generate);
    if (!result.IsError())
        return true;
    // The stream starts after the byte-order mark, so its length is added to give an offset in the
    // caller's bytes.
    return parse_failure(error, skip + qsizetype(result.Offset()),
                         builder_error.isEmpty()
                             ? QString::fromUtf8(rapidjson::GetParseError_En(result.Code()))
                             : builder_error);
}

// A NUL byte is never valid JSON; rapidjson's streams read it as the end of the text, so what
// follows one would go unread.
bool has_nul_byte(const QByteArray& bytes, QString* error)
{
    const void* nul = std::memchr(bytes.constData(), 0, std::size_t(bytes.size()));
    if (!nul)
        return false;
    // Counted from the very first byte, mark included, so no correction is needed here.
    parse_failure(error, static_cast<const char*>(nul) - bytes.constData(),
                  QStringLiteral("NUL byte"));
    return true;
}

} // namespace

bool parse_json(const QByteArray& bytes, rapidjson::Document& doc, QString* error)
{
    if (has_nul_byte(bytes, error))
        return false;
    const qsizetype skip = byte_order_mark(bytes);
    rapidjson::MemoryStream memory(bytes.constData() + skip, std::size_t(bytes.size() - skip));
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> in(memory);
    return parse_stream<rapidjson::kParseValidateEncodingFlag>(in, doc, skip, error);
}

bool parse_json_in_place(QByteArray& buffer, rapidjson::Document& doc, QString* error)
{
    if (has_nul_byte(buffer, error))
        return false;
    const qsizetype skip = byte_order_mark(buffer);
    // Reads up to the NUL that QByteArray keeps after its data. Non-const data() first detaches
    // the buffer if it is shared, so decoding in place does not alter other copies.
    rapidjson::InsituStringStream in(buffer.data() + skip);
    return parse_stream<rapidjson::kParseInsituFlag>(in, doc, skip, error);
}

std::optional<QByteArray> read_bounded_file(const QString& path, qint64 max_bytes,
                                            QString* error)
{
    auto fail = [&](const QString& why) -> std::optional<QByteArray> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const QFileInfo info(path);
    if (!info.exists())
        return fail(QStringLiteral("No such file or directory"));
    if (!info.isFile())
        return fail(QStringLiteral("not a regular file"));
    // The shift divides by 1048576, so a limit of 2 GB is reported as 2048 MB.
    if (info.size() > max_bytes)
        return fail(QStringLiteral("the file is larger than %1 MB").arg(max_bytes >> 20));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return fail(f.errorString());
    // The size may have changed since it was looked at: read never more than the limit, and
    // never reserve the limit itself (a 2 GB buffer for a 1 kB file). Straight into one buffer
    // of the size measured and a byte more, which tells the end without growing it.
    constexpr qint64 CHUNK = qint64(1) << 20;
    // A file of 1000 bytes gets a buffer of 1001: the first read can fill 1000, and the next still
    // has room for one byte, so its 0 truly means the end.
    QByteArray bytes(qsizetype(std::min(info.size(), max_bytes) + 1), Qt::Uninitialized);
    qint64 used = 0;
    for (;;) {
        // Without more room the next read would ask for 0 bytes and look like the end of the file.
        // Since used is at most max_bytes here, the new size is larger by at least one byte.
        if (used == bytes.size()) // the file grew since it was measured
            bytes.resize(qsizetype(std::min(used + CHUNK, max_bytes + 1)));
        const qint64 n = f.read(bytes.data() + used, qint64(bytes.size()) - used);
        // Checked before n == 0, so that a read error is not taken for the end of the file.
        if (n < 0 || f.error() != QFileDevice::NoError)
            return fail(f.errorString());
        if (n == 0)
            break;
        used += n;
        if (used > max_bytes)
            return fail(QStringLiteral("the file is larger than %1 MB").arg(max_bytes >> 20));
    }
    // Drops the spare byte and whatever a file that shrank meanwhile did not fill.
    bytes.truncate(qsizetype(used));
    return bytes;
}

bool write_whole(QFileDevice& file, const QByteArray& data)
{
    qsizetype written = 0;
    while (written < data.size()) {
        // After a partial write Qt reports no error; the next write meets the cause.
        const qint64 n = file.write(data.constData() + written, data.size() - written);
        // A result of 0 counts as failure too, otherwise the loop would never end.
        if (n <= 0)
            return false;
        written += qsizetype(n);
    }
    // QFileDevice may still hold data in its own buffer, so a write error can first show up here.
    return file.flush();
}

bool write_file_atomically(const QString& path, const QByteArray& data, QString* error)
{
    AtomicFile f(path);
    // The order matters: commit() is reached only once open() and write() have both succeeded.
    if (f.open() && f.write(data) && f.commit())
        return true;
    if (error)
        *error = f.error_string();
    return false;
}

} // namespace veltrac
