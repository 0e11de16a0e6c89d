#include "dxf_reader.h"

#include <QFile>
#include <QFileInfo>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-copy"
#include <dl_creationadapter.h>
#include <dl_dxf.h>
#pragma GCC diagnostic pop

#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <sstream>
#include <string>
#include <string_view>

namespace veltrac {

namespace {

constexpr char BINARY_SENTINEL[] = "AutoCAD Binary DXF\r\n\x1a";
constexpr int BINARY_SENTINEL_SIZE = 22; // the text above plus its terminating zero byte

// Collects the supported entities of model space; block definitions and paper space are
// skipped, as they are not what the sheet shows.
class LineCollector : public DL_CreationAdapter {
public:
    DxfRecords records;

    void addBlock(const DL_BlockData&) override { in_block_ = true; open_polyline_ = false; }
    void endBlock() override { in_block_ = false; }

    void addLine(const DL_LineData& d) override
    {
        open_polyline_ = false;
        if (skipped())
            return;
        records.push_back({DxfRecord::Type::Line, {{d.x1, d.y1}, {d.x2, d.y2}}});
    }
    void addPolyline(const DL_PolylineData&) override
    {
        open_polyline_ = false;
        if (skipped())
            return;
        records.push_back({DxfRecord::Type::Polyline, {}});
        open_polyline_ = true;
    }
    void addVertex(const DL_VertexData& d) override
    {
        if (open_polyline_ && !records.empty())
            records.back().points.push_back({d.x, d.y});
    }
    void endSequence() override { open_polyline_ = false; }

private:
    bool skipped() { return in_block_ || getAttributes().isInPaperSpace(); }
    bool in_block_ = false;
    bool open_polyline_ = false;
};

enum class ValueKind { String, Double, Int16, Int32, Int64, Bool, Chunk, Unknown };

// Value encoding of a group code in a binary DXF.
ValueKind binary_kind(int code)
{
    auto in = [code](int a, int b) { return code >= a && code <= b; };
    if (in(0, 9) || in(100, 102) || code == 105 || in(300, 309) || in(320, 369)
        || in(390, 399) || in(410, 419) || in(430, 439) || in(470, 481) || code == 999
        || in(1000, 1003) || in(1005, 1009))
        return ValueKind::String;
    if (in(10, 59) || in(110, 149) || in(210, 239) || in(460, 469) || in(1010, 1059))
        return ValueKind::Double;
    if (in(60, 79) || in(170, 179) || in(270, 289) || in(370, 389) || in(400, 409)
        || in(1060, 1070))
        return ValueKind::Int16;
    if (in(90, 99) || in(420, 429) || in(440, 459) || code == 1071)
        return ValueKind::Int32;
    if (in(160, 169))
        return ValueKind::Int64;
    if (in(290, 299))
        return ValueKind::Bool;
    if (in(310, 319) || code == 1004)
        return ValueKind::Chunk;
    return ValueKind::Unknown;
}

template <typename T>
bool read_le(const QByteArray& b, qsizetype& pos, T* out)
{
    if (pos + qsizetype(sizeof(T)) > b.size())
        return false;
    std::memcpy(out, b.constData() + pos, sizeof(T)); // DXF binary is little-endian, as are we
    pos += sizeof(T);
    return true;
}

// Rewrites a binary DXF as the ASCII group stream dxflib reads. Group codes are two bytes
// (R13 and later) or one byte with 255 as escape to two bytes (R12).
bool binary_to_ascii(const QByteArray& b, std::string* out, QString* error)
{
    qsizetype pos = BINARY_SENTINEL_SIZE;
    // R12 files follow the sentinel with a one-byte code 0; later ones with two zero bytes.
    const bool two_byte_codes = b.size() > pos + 1 && b[pos] == 0 && b[pos + 1] == 0;
    out->reserve(std::size_t(b.size()) * 2);
    char num[64];
    auto fail = [error](const char* what) {
        if (error)
            *error = QString::fromUtf8(what);
        return false;
    };
    while (pos < b.size()) {
        int code = 0;
        if (two_byte_codes) {
            qint16 c = 0;
            if (!read_le(b, pos, &c))
                return fail("DXF binaire tronqué");
            code = quint16(c);
        } else {
            const auto c = quint8(b[pos++]);
            code = c;
            if (c == 255) {
                qint16 c2 = 0;
                if (!read_le(b, pos, &c2))
                    return fail("DXF binaire tronqué");
                code = quint16(c2);
            }
        }
        auto r = std::to_chars(num, num + sizeof num, code);
        out->append(num, r.ptr);
        out->push_back('\n');
        switch (binary_kind(code)) {
        case ValueKind::String: {
            const qsizetype end = b.indexOf('\0', pos);
            if (end < 0)
                return fail("DXF binaire tronqué");
            std::string s(b.constData() + pos, std::size_t(end - pos));
            for (char& ch : s) // a line break inside a value would split the group stream
                if (ch == '\n' || ch == '\r')
                    ch = ' ';
            out->append(s);
            pos = end + 1;
            break;
        }
        case ValueKind::Double: {
            double v = 0;
            if (!read_le(b, pos, &v))
                return fail("DXF binaire tronqué");
            r = std::to_chars(num, num + sizeof num, v);
            out->append(num, r.ptr);
            break;
        }
        case ValueKind::Int16: {
            qint16 v = 0;
            if (!read_le(b, pos, &v))
                return fail("DXF binaire tronqué");
            r = std::to_chars(num, num + sizeof num, v);
            out->append(num, r.ptr);
            break;
        }
        case ValueKind::Int32: {
            qint32 v = 0;
            if (!read_le(b, pos, &v))
                return fail("DXF binaire tronqué");
            r = std::to_chars(num, num + sizeof num, v);
            out->append(num, r.ptr);
            break;
        }
        case ValueKind::Int64: {
            qint64 v = 0;
            if (!read_le(b, pos, &v))
                return fail("DXF binaire tronqué");
            r = std::to_chars(num, num + sizeof num, v);
            out->append(num, r.ptr);
            break;
        }
        case ValueKind::Bool: {
            if (pos >= b.size())
                return fail("DXF binaire tronqué");
            out->push_back(b[pos++] ? '1' : '0');
            break;
        }
        case ValueKind::Chunk: {
            if (pos >= b.size())
                return fail("DXF binaire tronqué");
            const int n = quint8(b[pos++]);
            if (pos + n > b.size())
                return fail("DXF binaire tronqué");
            out->append(b.mid(pos, n).toHex().toStdString());
            pos += n;
            break;
        }
        case ValueKind::Unknown:
            if (error)
                *error = QStringLiteral("DXF binaire illisible (code de groupe %1)").arg(code);
            return false;
        }
        out->push_back('\n');
    }
    return true;
}

// First group of the file, skipping comments, must open a section.
bool starts_like_dxf(const std::string& text)
{
    std::istringstream in(text.substr(0, 4096));
    std::string code, value;
    auto trim = [](std::string s) {
        const auto a = s.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
        const auto b = s.find_last_not_of(" \t\r\n");
        return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
    };
    while (std::getline(in, code) && std::getline(in, value)) {
        code = trim(code);
        if (code == "999")
            continue;
        return code == "0" && trim(value) == "SECTION";
    }
    return false;
}

bool ends_with_eof(const std::string& text)
{
    const auto end = text.find_last_not_of(std::string(" \t\r\n\0", 5));
    return end != std::string::npos && end >= 2 && text.compare(end - 2, 3, "EOF") == 0;
}

// dxflib trusts its input: a line longer than its buffer makes it loop for ever, and the counts
// that announce LWPOLYLINE, SPLINE or LEADER vertices size its arrays unchecked (huge
// allocations, overflowing sizes, writes past the end). So it is only ever given a clean
// stream: the LINE, LWPOLYLINE, POLYLINE, VERTEX and SEQEND records found outside blocks, with
// just the groups that carry their geometry, and a vertex count that matches the vertices.
bool kept_group(std::string_view entity, int code)
{
    if (code == 10 || code == 20 || code == 30 || code == 67)
        return true;
    if (entity == "LINE")
        return code == 11 || code == 21 || code == 31;
    if (entity == "POLYLINE")
        return code == 66 || code == 70 || code == 71 || code == 72 || code == 73;
    return (entity == "VERTEX" || entity == "LWPOLYLINE") && code == 70;
}

std::string_view trim_view(std::string_view s)
{
    constexpr std::string_view blank = " \t\r";
    const auto a = s.find_first_not_of(blank);
    if (a == std::string_view::npos)
        return {};
    return s.substr(a, s.find_last_not_of(blank) - a + 1);
}

std::optional<std::string> clean_group_stream(const std::string& text, QString* error)
{
    constexpr std::size_t MAX_VALUE = 255; // a coordinate never needs more
    auto fail = [error](const QString& why) -> std::optional<std::string> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    std::string out = "0\nSECTION\n2\nENTITIES\n";
    out.reserve(text.size() / 2);
    std::string entity; // kept record being gathered, empty when the current one is dropped
    std::string body;
    int lw_vertices = 0;
    bool in_block = false;
    auto flush = [&] {
        if (entity.empty())
            return;
        out.append("0\n").append(entity).push_back('\n');
        if (entity == "LWPOLYLINE")
            out.append("90\n").append(std::to_string(lw_vertices)).push_back('\n');
        out.append(body);
        entity.clear();
        body.clear();
        lw_vertices = 0;
    };

    std::string_view rest(text);
    if (rest.substr(0, 3) == "\xEF\xBB\xBF")
        rest.remove_prefix(3);
    std::size_t line = 0;
    auto next_line = [&](std::string_view* out_line) {
        if (rest.empty())
            return false;
        const auto nl = rest.find('\n');
        *out_line = rest.substr(0, nl);
        rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
        ++line;
        return true;
    };
    std::string_view code_line, value_line;
    while (next_line(&code_line)) {
        const std::string_view code_text = trim_view(code_line);
        if (code_text.empty() && trim_view(rest).empty())
            break; // blank lines after the last group
        int code = 0;
        const auto r = std::from_chars(code_text.data(), code_text.data() + code_text.size(), code);
        if (code_text.empty() || r.ec != std::errc() || r.ptr != code_text.data() + code_text.size())
            return fail(QStringLiteral("DXF illisible : code de groupe invalide à la ligne %1")
                            .arg(line));
        if (!next_line(&value_line))
            return fail(QStringLiteral("DXF illisible : valeur manquante à la ligne %1").arg(line + 1));
        const std::string_view value = trim_view(value_line);
        if (code == 0) {
            flush();
            if (value == "BLOCK")
                in_block = true;
            else if (value == "ENDBLK")
                in_block = false;
            else if (!in_block
                     && (value == "LINE" || value == "LWPOLYLINE" || value == "POLYLINE"
                         || value == "VERTEX" || value == "SEQEND"))
                entity = value;
            continue;
        }
        if (entity.empty() || !kept_group(entity, code))
            continue;
        if (value.size() > MAX_VALUE)
            return fail(QStringLiteral("DXF illisible : valeur trop longue à la ligne %1").arg(line));
        if (entity == "LWPOLYLINE" && code == 10)
            ++lw_vertices;
        body.append(std::to_string(code)).push_back('\n');
        body.append(value).push_back('\n');
    }
    flush();
    out.append("0\nENDSEC\n0\nEOF\n");
    return out;
}

// Coordinates a sheet can hold: finite, and within a billion kilometres of millimetres.
bool sane_coordinates(const DxfRecords& records)
{
    constexpr double LIMIT = 1e12;
    for (const DxfRecord& r : records)
        for (const Point& p : r.points)
            if (!(std::abs(p.x) <= LIMIT && std::abs(p.y) <= LIMIT))
                return false;
    return true;
}

std::optional<DxfRecords> read_text(const std::string& text, QString* error)
{
    if (!starts_like_dxf(text)) {
        if (error)
            *error = QStringLiteral("ce n'est pas un fichier DXF");
        return std::nullopt;
    }
    if (!ends_with_eof(text)) {
        if (error)
            *error = QStringLiteral("fichier DXF incomplet (fin de fichier manquante)");
        return std::nullopt;
    }
    const auto clean = clean_group_stream(text, error);
    if (!clean)
        return std::nullopt;
    LineCollector collector;
    try {
        std::istringstream stream(*clean);
        DL_Dxf dxf;
        if (!dxf.in(stream, &collector)) {
            if (error)
                *error = QStringLiteral("lecture DXF impossible");
            return std::nullopt;
        }
    } catch (const std::exception& e) {
        if (error)
            *error = QStringLiteral("DXF illisible : %1").arg(QString::fromLocal8Bit(e.what()));
        return std::nullopt;
    } catch (...) {
        if (error)
            *error = QStringLiteral("DXF illisible");
        return std::nullopt;
    }
    if (!sane_coordinates(collector.records)) {
        if (error)
            *error = QStringLiteral("DXF illisible : coordonnées hors limites");
        return std::nullopt;
    }
    return std::move(collector.records);
}

} // namespace

QString dxf_record_type_name(const DxfRecord& record)
{
    return record.type == DxfRecord::Type::Line ? QStringLiteral("line")
                                                : QStringLiteral("polyline");
}

bool is_binary_dxf(const QByteArray& bytes)
{
    return bytes.size() >= BINARY_SENTINEL_SIZE
        && std::memcmp(bytes.constData(), BINARY_SENTINEL, BINARY_SENTINEL_SIZE - 1) == 0;
}

std::optional<DxfRecords> read_dxf_bytes(const QByteArray& bytes, QString* error)
{
    if (is_binary_dxf(bytes)) {
        std::string text;
        if (!binary_to_ascii(bytes, &text, error))
            return std::nullopt;
        return read_text(text, error);
    }
    return read_text(bytes.toStdString(), error);
}

std::optional<DxfRecords> read_dxf_file(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1 : %2").arg(QFileInfo(path).fileName(), file.errorString());
        return std::nullopt;
    }
    return read_dxf_bytes(file.readAll(), error);
}

} // namespace veltrac
