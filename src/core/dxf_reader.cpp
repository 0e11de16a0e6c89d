/*
 * Turns the bytes or file of a DXF drawing into the layers, records and texts of its model space.
 * Binary input is first rewritten as ASCII text, so one parser serves both forms. Lines are paired
 * into a group code and a value, and each pair updates the section state, the header or the entity
 * being collected; a code 0 completes that entity and starts the next. Blocks are kept apart while
 * reading and copied through their inserts once the last group is in, after which coordinates are
 * checked and the result is moved out. Failures travel up as false with the first message kept, or
 * as a returned text.
 */
#include "dxf_reader.h"

#include "i18n.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

namespace veltrac {

namespace {

// These two keys are named because several places refuse with them, and refuse_unfinished()
// compares the finished text of NOT_DXF to tell its two cases apart.
constexpr char NOT_DXF[] = "dxf_not_dxf";
constexpr char INCOMPLETE[] = "dxf_incomplete";

// A refusal in the user's language: the key's text with its placeholders filled in.
QString refusal(const QString& lang, const char* key, const TrArgs& args = {})
{
    return veltrac::tr(lang, QString::fromLatin1(key), args);
}

// 18 letters and spaces, CR, LF and 0x1A are 21 bytes; the terminating zero makes the 22 after
// which the groups begin.
constexpr char BINARY_SENTINEL[] = "AutoCAD Binary DXF\r\n\x1a";
constexpr int BINARY_SENTINEL_SIZE = 22; // the text above plus its terminating zero byte

// Unknown ends the reading of a binary file: a value carries no size of its own there, so without
// its kind the start of the next group cannot be found.
enum class ValueKind { String, Double, Int16, Int32, Int64, Bool, Chunk, Unknown };

// Value encoding of a group code in a binary DXF.
ValueKind binary_kind(int code)
{
    // Both ends of a range count. The ranges must not overlap, as the first one that matches
    // decides.
    auto in = [code](int a, int b) { return code >= a && code <= b; };
    // 1004 is left out of the 1000 to 1009 strings because its value is a run of bytes, taken as a
    // Chunk below.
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
    // Reached by a code between the ranges, such as 80 or 150.
    return ValueKind::Unknown;
}

// Copies bytewise, since pos can have any alignment. When fewer bytes are left than T needs, it
// returns false with pos and *out untouched.
template <typename T>
bool read_le(const QByteArray& b, qsizetype& pos, T* out)
{
    if (pos + qsizetype(sizeof(T)) > b.size())
        return false;
    std::memcpy(out, b.constData() + pos, sizeof(T)); // DXF binary is little-endian, as are we
    pos += sizeof(T);
    return true;
}

// The group code at pos. Group codes are two bytes (R13 and later) or one byte with 255 as
// escape to two bytes (R12).
bool read_binary_code(const QByteArray& b, qsizetype& pos, bool two_byte_codes, int* code)
{
    if (two_byte_codes) {
        // Read as signed but widened through quint16, so a code does not come out negative: the
        // bytes FF FF give 65535, not -1.
        qint16 c = 0;
        if (!read_le(b, pos, &c))
            return false;
        *code = quint16(c);
        return true;
    }
    if (pos >= b.size())
        return false;
    const auto c = quint8(b[pos++]);
    *code = c;
    // The escape: the bytes FF E8 03 give the code 0x03E8, which is 1000. A code below 255 takes
    // its single byte.
    if (c == 255) {
        qint16 c2 = 0;
        if (!read_le(b, pos, &c2))
            return false;
        *code = quint16(c2);
    }
    return true;
}

// Reads a T and appends its decimal text. For a double, to_chars writes the shortest text that
// reads back as the same value, so nothing is lost on the way through ASCII. Infinity and NaN are
// written as words that parse_double() accepts again, which is why the geometry code tests for
// them.
template <typename T>
bool append_binary_number(const QByteArray& b, qsizetype& pos, std::string* out)
{
    T v{};
    if (!read_le(b, pos, &v))
        return false;
    char num[64];
    const auto r = std::to_chars(num, num + sizeof num, v);
    out->append(num, r.ptr);
    return true;
}

// The value at pos as its ASCII line; false when the file ends inside it.
bool append_binary_value(const QByteArray& b, qsizetype& pos, ValueKind kind, std::string* out)
{
    switch (kind) {
    case ValueKind::String: {
        // Strings end at a zero byte. Without one before the end of the data the file was cut
        // inside the value.
        const qsizetype end = b.indexOf('\0', pos);
        if (end < 0)
            return false;
        // out already holds all earlier groups, so the scan for line breaks starts at the text
        // just added.
        const std::size_t from = out->size();
        out->append(b.constData() + pos, std::size_t(end - pos));
        for (std::size_t i = from; i < out->size(); ++i) // a line break would split the stream
            if ((*out)[i] == '\n' || (*out)[i] == '\r')
                (*out)[i] = ' ';
        pos = end + 1;
        return true;
    }
    case ValueKind::Double:
        return append_binary_number<double>(b, pos, out);
    case ValueKind::Int16:
        return append_binary_number<qint16>(b, pos, out);
    case ValueKind::Int32:
        return append_binary_number<qint32>(b, pos, out);
    case ValueKind::Int64:
        return append_binary_number<qint64>(b, pos, out);
    case ValueKind::Bool:
        // One byte; every value but 0 is written as 1.
        if (pos >= b.size())
            return false;
        out->push_back(b[pos++] ? '1' : '0');
        return true;
    // A length byte, then that many bytes, written as hexadecimal digits: 02 0A FF becomes "0aff".
    // A length of 0 gives an empty line.
    case ValueKind::Chunk: {
        if (pos >= b.size())
            return false;
        const int n = quint8(b[pos++]);
        if (pos + n > b.size())
            return false;
        out->append(b.mid(pos, n).toHex().toStdString());
        pos += n;
        return true;
    }
    // binary_to_ascii() refuses this kind before it calls here.
    case ValueKind::Unknown:
        break;
    }
    return false;
}

// Rewrites a binary DXF as the equivalent ASCII group stream.
bool binary_to_ascii(const QByteArray& b, std::string* out, QString* error, const QString& lang)
{
    // The caller has tested the sentinel with is_binary_dxf(), so at least this many bytes exist.
    // Each group then becomes two lines, code and value, in the form read_groups() expects.
    qsizetype pos = BINARY_SENTINEL_SIZE;
    // R12 files follow the sentinel with a one-byte code 0; later ones with two zero bytes.
    const bool two_byte_codes = b.size() > pos + 1 && b[pos] == 0 && b[pos + 1] == 0;
    // Only an estimate to save reallocations; the string grows further if the digits need more
    // room.
    out->reserve(std::size_t(b.size()) * 2);
    // Codes are at most 65535, five digits.
    char num[16];
    while (pos < b.size()) {
        int code = 0;
        const bool whole_code = read_binary_code(b, pos, two_byte_codes, &code);
        // A code cut off by the end of the file is given a kind that passes the next test, so that
        // it is reported below as a truncated file and not as a bad code.
        const ValueKind kind = whole_code ? binary_kind(code) : ValueKind::String;
        if (kind == ValueKind::Unknown) {
            if (error)
                *error = refusal(lang, "dxf_binary_bad_code", {{QStringLiteral("code"), code}});
            return false;
        }
        const auto r = std::to_chars(num, num + sizeof num, code);
        out->append(num, r.ptr);
        out->push_back('\n');
        if (!whole_code || !append_binary_value(b, pos, kind, out)) {
            if (error)
                *error = refusal(lang, "dxf_binary_truncated");
            return false;
        }
        out->push_back('\n');
    }
    return true;
}

// ---------------------------------------------------------------- the group stream

constexpr std::string_view BLANK = " \t\r";

std::string_view trim_view(std::string_view s)
{
    // The characters of BLANK, compared directly so that a line without blanks costs two tests and
    // no search.
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    if (s.empty() || (!blank(s.front()) && !blank(s.back())))
        return s; // most lines: nothing to cut
    const auto a = s.find_first_not_of(BLANK);
    // The line holds blanks only.
    if (a == std::string_view::npos)
        return {};
    // For " 10\r" the first kept index is 1 and the last is 2, so two characters remain: "10".
    return s.substr(a, s.find_last_not_of(BLANK) - a + 1);
}

// The lines of a DXF text, from memory or read piecewise from a file. A line handed out stays
// valid until the next call.
class LineSource {
public:
    // Only a view is kept: the text, or the open file in the other constructor, must outlive the
    // source.
    explicit LineSource(std::string_view text) : text_(text) {}
    explicit LineSource(QFile* file) : file_(file) {}

    // Looks for a line end in the unread text and, if there is none, loads more and searches
    // again. A last line without a line end is still handed out, once. The CR of a CR LF pair
    // stays on the line and is cut by trim_view().
    bool next(std::string_view* line)
    {
        for (;;) {
            const auto nl = text_.find('\n');
            if (nl != std::string_view::npos) {
                *line = text_.substr(0, nl);
                // The bytes of the line stay where they are in the buffer; only the view of the
                // unread text moves on. They are overwritten or moved by a later refill at the
                // earliest.
                text_.remove_prefix(nl + 1);
                ++line_;
                return true;
            }
            // Text in memory has no file to refill from, so what is left without a line end is its
            // last line.
            if (!file_ || !refill()) {
                if (text_.empty())
                    return false;
                *line = text_;
                text_ = {};
                ++line_;
                return true;
            }
        }
    }
    // The number of lines handed out so far, hence the number, from 1, of the line last returned.
    std::size_t line_number() const { return line_; }
    bool read_failed() const { return failed_; }

private:
    // Moves the unread rest to the front of the buffer and reads up to 4 MiB behind it. A line
    // longer than that is still delivered whole, because next() calls again and the buffer grows
    // around the rest.
    bool refill()
    {
        constexpr qint64 CHUNK = qint64(4) << 20;
        if (file_->atEnd())
            return false;
        const std::size_t keep = text_.size();
        // The rest is a part of this same buffer and may overlap its new place, hence memmove. It
        // has to move before the resize, which may reallocate and leave text_ pointing at freed
        // memory.
        if (keep && text_.data() != buffer_.data())
            std::memmove(buffer_.data(), text_.data(), keep);
        buffer_.resize(keep + std::size_t(CHUNK));
        const qint64 n = file_->read(buffer_.data() + keep, CHUNK);
        // Cuts the buffer to what was really read, so that no filler bytes are taken for text; a
        // failed read (-1) adds nothing.
        buffer_.resize(keep + std::size_t(std::max<qint64>(n, 0)));
        text_ = std::string_view(buffer_);
        // To next() a failed read looks like the end of the file. The flag lets read_groups() tell
        // the two apart afterwards.
        if (n < 0)
            failed_ = true;
        return n > 0;
    }

    QFile* file_ = nullptr;
    std::string buffer_;
    std::string_view text_; // what is not read yet
    std::size_t line_ = 0;
    bool failed_ = false;
};

// True only when the whole text is one number: "1.5x" and an empty text fail. The decimal
// separator is a point whatever the locale.
bool parse_double(std::string_view text, double* out)
{
    // from_chars does not accept a leading plus sign.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    const auto r = std::from_chars(text.data(), text.data() + text.size(), *out);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// On failure *out may already hold the leading digits, so it counts only when true is returned.
bool parse_int(std::string_view text, long long* out)
{
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    const auto r = std::from_chars(text.data(), text.data() + text.size(), *out);
    if (r.ec == std::errc() && r.ptr == text.data() + text.size())
        return true;
    // "1.0" stops the integer reading at the point and comes here, giving 1; "2.9" gives 2. The
    // bound lies below 2^63, about 9.22e18, so the cast is defined, and the negated comparison
    // turns away NaN as well.
    double d = 0; // some writers put "1.0" in integer groups
    if (!parse_double(text, &d) || !(std::abs(d) < 9e18))
        return false;
    *out = static_cast<long long>(d);
    return true;
}

// Makes the keys under which layers and blocks are found regardless of case. Bytes outside a to z
// stay as they are, so names in UTF-8 or a code page are not damaged.
std::string upper_ascii(std::string_view s)
{
    std::string u(s);
    for (char& c : u)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return u;
}

// ---------------------------------------------------------------- names and colours

// Windows-1252 bytes 0x80-0x9f; the others are those of Latin-1.
constexpr char16_t CP1252_HIGH[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// A name as the drawing means it: UTF-8 when it is valid UTF-8, else in the drawing's code
// page; "\U+00E9" escapes (older writers' way of storing other characters) decoded.
QString decode_name(const std::string& raw, const std::string& codepage)
{
    // UTF-8 is tried first because text in another code page is rarely valid UTF-8 once it has
    // letters beyond ASCII; plain ASCII reads the same either way.
    QString text;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    text = utf8(QByteArrayView(raw.data(), qsizetype(raw.size())));
    if (utf8.hasError()) {
        const std::string cp = upper_ascii(codepage);
        std::optional<QStringDecoder> other;
        // "ANSI_1251" becomes "windows-1251". 1252 is left to the table below, as is a code page
        // that the decoder does not know.
        if (!cp.empty() && cp != "ANSI_1252" && cp.rfind("ANSI_", 0) == 0) {
            other.emplace(("windows-" + cp.substr(5)).c_str());
            if (!other->isValid())
                other.reset();
        }
        if (other) {
            text = (*other)(QByteArrayView(raw.data(), qsizetype(raw.size())));
        } else {
            // The failed UTF-8 attempt left text behind. Byte 0xE9 becomes U+00E9 directly; byte
            // 0x80 goes through the table to U+20AC.
            text.clear();
            for (unsigned char c : raw)
                text += QChar(c >= 0x80 && c < 0xa0 ? CP1252_HIGH[c - 0x80] : char16_t(c));
        }
    }
    // An escape is seven characters long. In "caf\U+00E9" it is found at 3, and 3 + 7 is just the
    // length of 10, so it is replaced by one character. The search goes on one place further,
    // whether or not the digits were valid, so the loop ends.
    for (qsizetype at = text.indexOf(QLatin1String("\\U+")); at >= 0 && at + 7 <= text.size();
         at = text.indexOf(QLatin1String("\\U+"), at + 1)) {
        bool ok = false;
        const uint code = text.mid(at + 3, 4).toUInt(&ok, 16);
        if (ok)
            text.replace(at, 7, QChar(char16_t(code)));
    }
    return text;
}

// "#rrggbb" of an AutoCAD colour index; 7 (white on dark, black on light) shows black.
QString aci_color(int index)
{
    // Indexes outside 0 to 255 match no branch below and stay black.
    static constexpr std::array<unsigned, 10> BASE = {0x000000, 0xff0000, 0xffff00, 0x00ff00,
                                                       0x00ffff, 0x0000ff, 0xff00ff, 0x000000,
                                                       0x808080, 0xc0c0c0};
    unsigned rgb = 0;
    if (index >= 0 && index < 10) {
        rgb = BASE[std::size_t(index)];
    } else if (index >= 250 && index <= 255) {
        // Greys in six even steps: 250 gives 51, and 252 gives 132.6, cut to 132, hence #848484.
        const unsigned g = unsigned(51 + (index - 250) * 40.8);
        rgb = g << 16 | g << 8 | g;
    } else if (index >= 10 && index < 250) {
        // The integer division is intended: ten indexes in a row share a hue, and hues are 15
        // degrees apart, from 0 for 10-19 to 345 for 240-249.
        const double hue = ((index - 10) / 10) * 15.0;
        const int k = index % 10;
        // The last digit picks the shade: each pair of digits shares a brightness, and the odd one
        // of the pair has half the saturation.
        static constexpr double VALUE[5] = {1.0, 0.8, 0.6, 0.5, 0.3};
        const double v = VALUE[k / 2], s = k % 2 ? 0.5 : 1.0;
        const double c = v * s, h = hue / 60.0;
        // The usual HSV to RGB conversion. Index 30: hue 30, v and s 1, so c is 1, h 0.5, x 0.5
        // and m 0; the first sector gives red 1 and green 0.5, that is #ff8000.
        const double x = c * (1 - std::abs(std::fmod(h, 2.0) - 1)), m = v - c;
        double r = 0, g = 0, b = 0;
        switch (int(h) % 6) {
        case 0: r = c; g = x; break;
        case 1: r = x; g = c; break;
        case 2: g = c; b = x; break;
        case 3: g = x; b = c; break;
        case 4: r = x; b = c; break;
        default: r = c; b = x; break;
        }
        auto byte = [m](double u) { return unsigned(std::lround((u + m) * 255)); };
        rgb = byte(r) << 16 | byte(g) << 8 | byte(b);
    }
    // Padded with zeros to six digits, as blue alone would otherwise come out as "ff".
    return QStringLiteral("#%1").arg(rgb, 6, 16, QLatin1Char('0'));
}

// ---------------------------------------------------------------- geometry

// x' = a x + b y + e, y' = c x + d y + f.
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    Point map(Point p) const { return {a * p.x + b * p.y + e, c * p.x + d * p.y + f}; }
    // Leaves out e and f: a difference between two points does not change when both are shifted.
    Point turn(Point v) const { return {a * v.x + b * v.y, c * v.x + d * v.y}; } // a direction
};

// First n, then m.
Affine then(const Affine& n, const Affine& m)
{
    // The matrix product m n, so the order of the arguments matters. Scaling by 2 and then
    // shifting by 3 gives 2x + 3; shifting first gives 2x + 6.
    return {m.a * n.a + m.b * n.c, m.a * n.b + m.b * n.d, m.c * n.a + m.d * n.c,
            m.c * n.b + m.d * n.d, m.a * n.e + m.b * n.f + m.e, m.c * n.e + m.d * n.f + m.f};
}

constexpr double PI = 3.14159265358979323846;
// 128 chords per full turn: a deviation of 1/8000 of the radius, below a pixel for a circle
// drawn 16 metres across the screen.
constexpr int TURN_STEPS = 128;

// The number of chords depends on the sweep alone, not the radius: a quarter turn gives 0.25 x 128
// = 32. The small subtraction keeps rounding noise just above 32 from costing a 33rd chord. The
// result is at least 1, so it can be divided by.
int arc_steps(double sweep)
{
    const double steps = std::ceil(std::abs(sweep) / (2 * PI) * TURN_STEPS - 1e-9);
    return int(std::clamp(steps, 1.0, double(TURN_STEPS)));
}

// include_end is false for closed curves, whose last point would repeat the first.
DxfArc make_arc(Point centre, Point rx, Point ry, double t0, double sweep, bool include_end)
{
    return {centre, rx, ry, t0, sweep, std::uint32_t(arc_steps(sweep)), include_end};
}

// Points of an arc after its start point (which the caller has), up to its end if included.
void append_arc(DxfPoints& out, const DxfArc& params)
{
    // Goes through DxfPoints for its iterator, which turns from point to point without
    // trigonometric calls. It adds as many points as the arc has steps, or one fewer without the
    // end.
    const DxfPoints arc(params);
    auto it = arc.begin();
    for (++it; it != arc.end(); ++it)
        out.push_back(*it);
}

// The arc a polyline segment from p to q with a bulge draws, after p.
void append_bulge(DxfPoints& out, Point p, Point q, double bulge, bool include_end)
{
    // The bulge is the tangent of a quarter of the arc's angle, positive for a counterclockwise
    // arc. From (0,0) to (2,0) with bulge 1: the offset is 0, the centre (1,0), the radius 1, the
    // start angle pi and the sweep 4 atan 1 = pi, so the arc is a half circle through (1,-1).
    const double dx = q.x - p.x, dy = q.y - p.y;
    const double chord = std::hypot(dx, dy);
    // A straight segment. A zero bulge or zero chord would also divide by zero below. Without
    // include_end nothing is added, since the caller adds q itself.
    if (bulge == 0 || chord == 0 || !std::isfinite(bulge)) {
        if (include_end)
            out.push_back(q);
        return;
    }
    // The signed distance from the middle of the chord to the centre, measured to the left of the
    // direction p to q. It changes sign where the bulge passes 1 or -1, as an arc of more than
    // half a turn has its centre on the other side of the chord.
    const double offset = chord * (1 - bulge * bulge) / (4 * bulge);
    const Point centre{(p.x + q.x) / 2 - dy / chord * offset, (p.y + q.y) / 2 + dx / chord * offset};
    const double r = std::hypot(p.x - centre.x, p.y - centre.y);
    const double t0 = std::atan2(p.y - centre.y, p.x - centre.x);
    append_arc(out, make_arc(centre, {r, 0}, {0, r}, t0, 4 * std::atan(bulge), include_end));
}

// ---------------------------------------------------------------- texts

// The characters of an MTEXT without its formatting: paragraphs become line breaks, stacked
// fractions "a/b", font, height, colour and alignment codes and grouping braces go.
std::string mtext_plain(std::string_view s)
{
    // Works on the raw bytes, before decode_name(), and so must leave the \U+ escapes for it.
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        // Bare braces only group formatting; written ones come as \{ and \} and are kept further
        // down.
        if (c == '{' || c == '}')
            continue;
        // A backslash that ends the text has nothing to introduce and stays as a character.
        if (c != '\\' || i + 1 >= s.size()) {
            out.push_back(c);
            continue;
        }
        const char k = s[++i];
        switch (k) {
        case 'P':
            out.push_back('\n');
            break;
        case '~':
            out.push_back(' ');
            break;
        case '\\':
        case '{':
        case '}':
            out.push_back(k);
            break;
        case 'U': // \U+hhhh is decoded with the names
            out.append("\\U");
            break;
        // "\S1^2;" gives "1/2". Without a semicolon, everything to the end of the text counts as
        // the fraction.
        case 'S': { // \Snum^den; or \Snum/den; or \Snum#den;
            const auto end = s.find(';', i + 1);
            std::string_view stack = s.substr(i + 1, end == std::string_view::npos ? s.npos
                                                                                 : end - i - 1);
            for (char ch : stack)
                out.push_back(ch == '^' || ch == '#' ? '/' : ch);
            // Set on the semicolon, which the loop's own increment then steps over.
            i = end == std::string_view::npos ? s.size() : end;
            break;
        }
        // These codes have no argument. Handled as the codes below, they would swallow text up to
        // the next semicolon.
        case 'L': case 'l': case 'O': case 'o': case 'K': case 'k': case 'N':
            break; // underline, overline, strike-through, column break: no characters
        // "\H2.5;Door" leaves "Door". Without a semicolon the rest of the text is dropped.
        default: { // \f...; \H...; \C...; and the like run to their semicolon
            const auto end = s.find(';', i + 1);
            i = end == std::string_view::npos ? s.size() : end;
            break;
        }
        }
    }
    return out;
}

// The "%%" codes of texts: degree, plus-minus and diameter signs; on/off switches dropped.
QString with_special_characters(QString text)
{
    // Most texts have no such code and are returned without a copy being built.
    if (!text.contains(QLatin1String("%%")))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A code needs a third character: a "%%" at the very end stays as it is. "45%%d" finds its
        // code at 2 and gives 45 and a degree sign.
        if (text[i] != QLatin1Char('%') || i + 2 >= text.size()
            || text[i + 1] != QLatin1Char('%')) {
            out += text[i];
            continue;
        }
        // Lowered for the comparison only. An unknown code is written back below with its letter
        // as it was.
        const QChar k = text[i + 2].toLower();
        i += 2;
        if (k == QLatin1Char('d'))
            out += QChar(0x00B0);
        else if (k == QLatin1Char('p'))
            out += QChar(0x00B1);
        else if (k == QLatin1Char('c'))
            out += QChar(0x2300);
        else if (k == QLatin1Char('%'))
            out += QLatin1Char('%');
        else if (k != QLatin1Char('u') && k != QLatin1Char('o') && k != QLatin1Char('k'))
            out += QLatin1String("%%") + text[i];
    }
    return out;
}

// ---------------------------------------------------------------- the reader

struct InsertRef {
    // Has to be made with upper_ascii(), like the keys of block_by_name_ in which expand() looks
    // it up.
    std::string block; // upper case
    Point at;
    double sx = 1, sy = 1, rotation_deg = 0;
    // keep_insert() makes both at least 1, so that expand() draws an ordinary insert once.
    long long columns = 1, rows = 1;
    double column_gap = 0, row_gap = 0;
    bool mirrored = false;  // extrusion towards -z: the insert's own x axis is reversed
    bool in_place = false;  // a dimension's block, drawn where it lies
    // An index into layers_, as in records and texts. While it is that of layer 0, the reference
    // takes the layer of the insert around it.
    std::int32_t layer = 0;
};

// The content of a block in the block's own coordinates, kept once however often it is inserted.
// base is the point that comes to lie on the insert's point.
struct Block {
    Point base;
    DxfRecords records;
    std::vector<DxfText> texts;
    std::vector<InsertRef> inserts;
    // True while expand() works inside this block; meeting it set means that the block contains
    // itself, directly or through others.
    bool expanding = false;
    std::string name;
};

// The groups of the entity being read.
struct Entity {
    // None stands for no entity at all and Other for one that is not drawn; group() skips the
    // groups of both.
    enum Kind { None, Line, LwPolyline, Polyline, Vertex, SeqEnd, Arc, Circle, Ellipse, Spline,
                Insert, Dimension, Text, MText, BlockStart, BlockEnd, LayerEntry, Other };
    Kind kind = None;
    std::string layer;
    std::string name;
    bool paper = false;
    Point p10, p11;
    bool has10 = false, has11 = false;
    // Named by group code because the meaning depends on the entity: v40 is a radius for an arc, a
    // height for a text and the ratio of the axes for an ellipse.
    double v40 = 0, v41 = 0, v42 = 0, v44 = 0, v45 = 0, v50 = 0, v51 = 0, ez = 1;
    // These tell a missing group from a zero. An ellipse without group 42 runs a full turn and an
    // insert without group 41 has scale 1.
    bool has40 = false, has41 = false, has42 = false, has50 = false, has51 = false;
    long long flags = 0, i62 = 7, i71 = 0, i72 = 0, i73 = 0;
    std::string text; // groups 3 then 1 of a text
    long long count70 = 1, count71 = 1; // columns and rows of an insert
    // -1 means the file declared no count, and then nothing is compared.
    long long declared_vertices = -1, declared_knots = -1, declared_controls = -1,
              declared_fits = -1;
    std::vector<Point> points; // vertices, control points
    // For the polylines, one entry per point, added together with it; emit_polyline() indexes both
    // lists alike.
    std::vector<double> bulges;
    std::vector<double> knots, weights;
    std::vector<Point> fits;

    // Has to restore every field, or a value would carry over from one entity to the next.
    // Clearing rather than replacing the strings and lists keeps their memory for the many
    // entities to come. An entity without a layer group lies on layer "0".
    void reset(Kind k)
    {
        kind = k;
        layer.assign("0");
        name.clear();
        paper = false;
        p10 = p11 = {};
        has10 = has11 = false;
        v40 = v41 = v42 = v44 = v45 = v50 = v51 = 0;
        ez = 1;
        has40 = has41 = has42 = has50 = has51 = false;
        flags = 0;
        i62 = 7;
        i71 = i72 = i73 = 0;
        text.clear();
        count70 = count71 = 1;
        declared_vertices = declared_knots = declared_controls = declared_fits = -1;
        points.clear();
        bulges.clear();
        knots.clear();
        weights.clear();
        fits.clear();
    }
};

// Holds the state of one reading and serves for one only: at_eof_ stays set at the end, and
// assemble() moves the layers, records and texts out.
class DxfParser {
public:
    DxfParser(const DxfLimits& limits, const QString& lang) : limits_(limits), lang_(lang) {}

    std::optional<DxfDrawing> read(LineSource& source, QString* error);

private:
    // For this and assemble(), an empty result means success and a text is the refusal to show.
    std::optional<QString> read_groups(LineSource& source);
    std::optional<QString> assemble(DxfDrawing& drawing);
    // Returns false so that callers can write return fail(...). The first message is kept, as it
    // is the one nearest the cause.
    bool fail(const char* key, const TrArgs& args = {})
    {
        if (failure_.isEmpty())
            failure_ = refusal(lang_, key, args);
        return false;
    }
    // One budget for everything that takes memory or time: points, texts, inserts and each
    // repetition of an insert. A block's content is charged when it is read and again for each
    // copy. Reaching max_points exactly is still allowed.
    bool charge(std::size_t points)
    {
        total_points_ += points;
        if (total_points_ > limits_.max_points)
            return fail("dxf_too_many_points", {{QStringLiteral("count"), qulonglong(limits_.max_points)}});
        return true;
    }
    // Whether n more points stay within the budget, checked before making them.
    bool fits(std::size_t n)
    {
        // Adds nothing to the total; keep_record() charges the points once they exist.
        if (total_points_ + n > limits_.max_points)
            return fail("dxf_too_many_points", {{QStringLiteral("count"), qulonglong(limits_.max_points)}});
        return true;
    }
    // True inside a layout block or a repeated definition, and between the definitions of the
    // BLOCKS section, where no block is open to receive an entity.
    bool discarding() const { return discard_block_ || (section_ == "BLOCKS" && !block_); }
    // Limits each list of a single entity, and is asked before an item is added, so a list does
    // not outgrow it.
    bool entity_points_ok(std::size_t n)
    {
        if (n > limits_.max_entity_points)
            return fail("dxf_too_many_vertices",
                        {{QStringLiteral("count"), qulonglong(limits_.max_entity_points)}});
        return true;
    }
    std::int32_t layer_index(const std::string& name);
    std::int32_t find_layer(const std::string& name);
    bool group(int code, std::string_view value, std::size_t line);
    bool header_group(int code, std::string_view value);
    bool number(std::string_view value, double* out);
    bool whole(std::string_view value, long long* out);
    bool coordinate_group(int code, double v);
    bool entity_group(int code, std::string_view value);
    bool start(std::string_view type);
    bool finish();
    bool keep_layer_entry(const Entity& e);
    bool begin_block(const Entity& e);
    bool add_vertex(const Entity& e);
    bool emit_arc(const Entity& e);
    bool emit_ellipse(const Entity& e);
    bool keep_insert(const Entity& e);
    bool keep_record(DxfRecord record);
    bool emit_polyline(const Entity& e);
    bool emit_spline(const Entity& e);
    bool emit_text(const Entity& e);
    bool expand(const InsertRef& ref, const Affine& outer, std::int32_t outer_layer, int depth);

    // A reference: the limits must outlive the parser.
    const DxfLimits& limits_;
    QString lang_; // of the refusals
    QString failure_;
    std::size_t total_points_ = 0;

    std::string section_;
    std::string table_;
    std::string header_var_;
    std::string codepage_;
    int insunits_ = 0;
    bool seen_first_ = false;
    // Ends read_groups(); whatever follows the EOF group is not read.
    bool at_eof_ = false;
    // Set by 0 / SECTION until the group 2 with the section's name has come; the flag for tables
    // works the same way.
    bool expect_section_name_ = false;
    bool expect_table_name_ = false;

    Entity e_;
    // Kept apart from e_ because each VERTEX is an entity of its own and resets e_.
    Entity poly_; // the POLYLINE whose vertices are being read
    bool poly_open_ = false;

    // Runs parallel to layers_. The names stay raw until assemble(), when the code page of the
    // header is known.
    std::vector<std::string> layer_raw_;
    std::vector<DxfLayer> layers_;
    std::unordered_map<std::string, std::int32_t> layer_by_name_;
    std::int32_t layer0_ = 0;
    std::string last_layer_name_;
    // -1 until the first lookup, so that the empty name at the start is not taken for a match.
    std::int32_t last_layer_ = -1;

    std::vector<Block> blocks_;
    std::unordered_map<std::string, std::size_t> block_by_name_;
    // Points into blocks_, whose elements may move when it grows; begin_block() sets it anew
    // whenever it adds one.
    Block* block_ = nullptr;       // block whose entities are being read
    bool discard_block_ = false;   // model and paper space blocks: their content is elsewhere
    DxfRecords model_;
    std::vector<DxfText> model_texts_;
    std::vector<InsertRef> model_inserts_;
};

std::int32_t DxfParser::layer_index(const std::string& name)
{
    // Entities come in runs on one layer: the last name found is tried first, without the
    // upper-case copy and the hash of a lookup.
    if (last_layer_ >= 0 && name == last_layer_name_)
        return last_layer_;
    // Layers are not removed or reordered while reading, so a remembered index stays right.
    last_layer_name_ = name;
    last_layer_ = find_layer(name);
    return last_layer_;
}

std::int32_t DxfParser::find_layer(const std::string& name)
{
    // "Walls" and "WALLS" are one layer, shown in the spelling that came first.
    std::string key = upper_ascii(name);
    const auto it = layer_by_name_.find(key);
    if (it != layer_by_name_.end())
        return it->second;
    // A layer that is used but not yet described gets an entry at once, black until
    // keep_layer_entry() finds its colour. The map, the raw names and the layers must grow
    // together, as one index serves them all.
    const auto index = std::int32_t(layers_.size());
    layer_by_name_.emplace(std::move(key), index);
    layer_raw_.push_back(name);
    DxfLayer layer;
    layer.color = aci_color(7);
    layers_.push_back(layer);
    return index;
}

bool DxfParser::header_group(int code, std::string_view value)
{
    // A group 9 names a variable and the groups after it hold its value, so the name is
    // remembered.
    if (code == 9) {
        header_var_.assign(value);
        return true;
    }
    long long n = 0;
    // An unreadable unit is passed over, not refused. The clamp makes the value fit an int, and
    // whatever it cuts off still lies outside the table of units: 5000000000 becomes 1000, which
    // has no unit.
    if (header_var_ == "$INSUNITS" && code == 70 && parse_int(value, &n))
        insunits_ = int(std::clamp(n, -1LL, 1000LL));
    else if (header_var_ == "$DWGCODEPAGE" && code == 3)
        codepage_.assign(value);
    return true;
}

// A value as a message quotes it: its first 40 bytes.
QString shown_value(std::string_view value)
{
    // The cut can fall inside a multibyte character, which then shows as a replacement character.
    return QString::fromUtf8(value.data(), qsizetype(std::min<std::size_t>(value.size(), 40)));
}

// The value of a group as a number, or the failure naming it.
bool DxfParser::number(std::string_view value, double* out)
{
    if (parse_double(value, out))
        return true;
    return fail("dxf_bad_number", {{QStringLiteral("value"), shown_value(value)}});
}

bool DxfParser::whole(std::string_view value, long long* out)
{
    if (parse_int(value, out))
        return true;
    return fail("dxf_bad_integer", {{QStringLiteral("value"), shown_value(value)}});
}

// Groups 10, 20, 11, 21, 40, 41 and 42: single values, or the next item of a list of vertices,
// control points, fit points, knots, weights or bulges.
bool DxfParser::coordinate_group(int code, double v)
{
    Entity& e = e_;
    const bool lw = e.kind == Entity::LwPolyline, spline = e.kind == Entity::Spline;
    switch (code) {
    case 10:
        // The x coordinate opens a new item with y at 0, and the group 20 that follows fills in
        // its y. Pairs therefore rely on the order of the groups.
        if (lw || spline) {
            if (!entity_points_ok(e.points.size() + 1))
                return false;
            e.points.push_back({v, 0});
            // A vertex starts out straight, so that the two lists stay equally long; a group 42
            // after it overwrites the 0.
            if (lw)
                e.bulges.push_back(0);
        } else {
            e.p10.x = v;
        }
        e.has10 = true;
        return true;
    case 20:
        if (lw || spline) {
            // A y without an x before it belongs to no vertex and is dropped.
            if (!e.points.empty())
                e.points.back().y = v;
        } else {
            e.p10.y = v;
        }
        return true;
    case 11:
        if (spline) {
            if (!entity_points_ok(e.fits.size() + 1))
                return false;
            e.fits.push_back({v, 0});
        } else {
            e.p11.x = v;
        }
        e.has11 = true;
        return true;
    case 21:
        if (spline) {
            if (!e.fits.empty())
                e.fits.back().y = v;
        } else {
            e.p11.y = v;
        }
        return true;
    case 40:
    case 41:
        // A spline repeats these groups, one for each knot and weight; elsewhere they are single
        // values.
        if (spline) {
            auto& list = code == 40 ? e.knots : e.weights;
            if (!entity_points_ok(list.size() + 1))
                return false;
            list.push_back(v);
        } else if (code == 40) {
            e.v40 = v;
            e.has40 = true;
        } else {
            e.v41 = v;
            e.has41 = true;
        }
        return true;
    case 42:
        if (lw) {
            // Belongs to the vertex read last; before the first vertex it is dropped.
            if (!e.bulges.empty())
                e.bulges.back() = v;
        } else {
            e.v42 = v;
            e.has42 = true;
        }
        return true;
    default:
        return true;
    }
}

bool DxfParser::entity_group(int code, std::string_view value)
{
    Entity& e = e_;
    double v = 0;
    switch (code) {
    // Long texts are split into pieces, joined here in file order.
    case 1:
    case 3:
        if (e.kind == Entity::Text || e.kind == Entity::MText)
            e.text.append(value);
        return true;
    case 2:
        e.name.assign(value);
        return true;
    case 8:
        e.layer.assign(value);
        return true;
    case 67: {
        long long n = 0;
        if (!whole(value, &n))
            return false;
        e.paper = n == 1;
        return true;
    }
    // A value that is not a number stops here, before it can reach a list.
    case 10: case 20: case 11: case 21: case 40: case 41: case 42:
        return number(value, &v) && coordinate_group(code, v);
    case 44:
        return number(value, &e.v44);
    case 45:
        return number(value, &e.v45);
    case 50:
        e.has50 = true;
        return number(value, &e.v50);
    case 51:
        e.has51 = true;
        return number(value, &e.v51);
    case 230:
        return number(value, &e.ez);
    case 62:
        return whole(value, &e.i62);
    case 70:
        // The same group is a count for an insert and a set of flags elsewhere; 71 below is split
        // likewise.
        return whole(value, e.kind == Entity::Insert ? &e.count70 : &e.flags);
    case 71:
        return whole(value, e.kind == Entity::Insert ? &e.count71 : &e.i71);
    // Where the group has no use here, its value is accepted unread, so an odd value in it does
    // not refuse the drawing. The same holds for 73, 74 and 90.
    case 72:
        if (e.kind == Entity::Text)
            return whole(value, &e.i72);
        return e.kind == Entity::Spline ? whole(value, &e.declared_knots) : true;
    case 73:
        if (e.kind == Entity::Text)
            return whole(value, &e.i73);
        return e.kind == Entity::Spline ? whole(value, &e.declared_controls) : true;
    case 74:
        return e.kind == Entity::Spline ? whole(value, &e.declared_fits) : true;
    case 90:
        return e.kind == Entity::LwPolyline ? whole(value, &e.declared_vertices) : true;
    default:
        return true;
    }
}

bool DxfParser::start(std::string_view type)
{
    using K = Entity::Kind;
    // What a name means depends on the section. In sections other than the three below everything
    // stays Other, and so is skipped.
    K kind = K::Other;
    if (section_ == "TABLES") {
        // The 0 / LAYER entries count only inside the table of that name.
        kind = table_ == "LAYER" && type == "LAYER" ? K::LayerEntry : K::Other;
    } else if (section_ == "BLOCKS" || section_ == "ENTITIES") {
        static const std::pair<std::string_view, K> KINDS[] = {
            {"LINE", K::Line},         {"LWPOLYLINE", K::LwPolyline}, {"POLYLINE", K::Polyline},
            {"VERTEX", K::Vertex},     {"SEQEND", K::SeqEnd},         {"ARC", K::Arc},
            {"CIRCLE", K::Circle},     {"ELLIPSE", K::Ellipse},       {"SPLINE", K::Spline},
            {"INSERT", K::Insert},     {"DIMENSION", K::Dimension},   {"BLOCK", K::BlockStart},
            {"ENDBLK", K::BlockEnd},   {"TEXT", K::Text},             {"MTEXT", K::MText}};
        for (const auto& [name, k] : KINDS)
            if (type == name)
                kind = k;
    }
    // A polyline ends with its SEQEND; one left open by a damaged file ends with what follows.
    if (poly_open_ && kind != K::Vertex && kind != K::SeqEnd) {
        // The polyline is kept while block_ is still the block it lies in, even when ENDBLK
        // follows, because ENDBLK takes effect only in its own finish().
        poly_open_ = false;
        if (!emit_polyline(poly_))
            return false;
    }
    e_.reset(kind);
    return true;
}

bool DxfParser::keep_record(DxfRecord record)
{
    // Charged before the record is stored, in the open block or else in model space.
    if (!charge(record.points.size()))
        return false;
    if (block_)
        block_->records.push_back(std::move(record));
    else
        model_.push_back(std::move(record));
    return true;
}

bool DxfParser::emit_polyline(const Entity& e)
{
    const std::size_t n = e.points.size();
    // Tested here because finish() passes on both kinds of polyline without testing them.
    if (e.paper || discarding() || n == 0)
        return true;
    const bool closed = e.flags & 1;
    DxfRecord r;
    r.layer = layer_index(e.layer);
    // Without bulges a closing line between two points would only retrace the first. With bulges
    // it can matter, so closed is taken as it is below: two vertices with bulge 1 make a full
    // circle.
    r.closed = closed && n > 2;
    const bool bulged = std::any_of(e.bulges.begin(), e.bulges.end(),
                                    [](double b) { return b != 0; });
    if (!bulged) {
        r.type = DxfRecord::Type::Polyline;
        r.points = DxfPoints(e.points.begin(), e.points.end());
    } else {
        r.type = DxfRecord::Type::Curve;
        r.closed = closed;
        // A closed polyline has one more segment, from its last vertex to its first.
        const std::size_t segments = closed ? n : n - 1;
        // An upper bound: an arc of 32 steps adds only 31 points between its vertices, as the end
        // vertex is added by its own turn of the loop.
        std::size_t count = n;
        for (std::size_t i = 0; i < segments; ++i)
            if (e.bulges[i] != 0 && std::isfinite(e.bulges[i]))
                count += std::size_t(arc_steps(4 * std::atan(e.bulges[i])));
        if (!fits(count))
            return false;
        r.points.reserve(count);
        for (std::size_t i = 0; i < n; ++i) {
            // Taken before the vertex is added, so it is the vertex's own index among the
            // flattened points.
            r.corners.push_back(std::uint32_t(r.points.size()));
            r.points.push_back(e.points[i]);
            if (i < segments)
                append_bulge(r.points, e.points[i], e.points[(i + 1) % n], e.bulges[i], false);
        }
    }
    if (e.ez < 0) // drawn seen from below: the object's x axis points the other way
        r.points.transform(-1, 0, 0, 1, 0, 0);
    return keep_record(std::move(r));
}

bool DxfParser::emit_spline(const Entity& e)
{
    DxfRecord r;
    r.type = DxfRecord::Type::Curve;
    r.layer = layer_index(e.layer);
    const auto& P = e.points;
    const auto& U = e.knots;
    const std::size_t n = P.size();
    // Puts the reason, itself a translated text, into the common message for splines.
    auto bad = [&](const char* what) {
        return fail("dxf_bad_spline", {{QStringLiteral("reason"), refusal(lang_, what)}});
    };
    // A count that differs from the items read shows lost or surplus groups.
    if ((e.declared_controls >= 0 && std::size_t(e.declared_controls) != n)
        || (e.declared_knots >= 0 && std::size_t(e.declared_knots) != U.size())
        || (e.declared_fits >= 0 && std::size_t(e.declared_fits) != e.fits.size()))
        return bad("dxf_spline_count");
    // A spline given by fit points only is drawn as straight lines through them; fewer than two
    // draw nothing.
    if (n == 0) {
        if (e.fits.size() < 2)
            return true;
        r.points = DxfPoints(e.fits.begin(), e.fits.end());
    } else {
        // The degree. Its upper bound fits the work array d, which has room for degree + 1 = 16
        // points.
        const long long p = e.i71;
        if (p < 1 || p > 15)
            return bad("dxf_spline_degree");
        // A spline needs control points + degree + 1 knots: a cubic with 4 points has 8.
        if (n < std::size_t(p) + 1 || U.size() != n + std::size_t(p) + 1)
            return bad("dxf_spline_knots");
        if (!e.weights.empty() && e.weights.size() != n)
            return bad("dxf_spline_weights");
        // Knots may repeat but not fall. The negated comparison also catches NaN.
        for (std::size_t i = 0; i + 1 < U.size(); ++i)
            if (!(U[i] <= U[i + 1]))
                return bad("dxf_spline_knots");
        // With all weights above zero, the weight that eval divides by is a mean of positive
        // numbers and cannot be zero.
        for (double w : e.weights)
            if (!(w > 0) || !std::isfinite(w))
                return bad("dxf_spline_weights");
        // Degree 1 is straight between its knots and needs only their points; other degrees get 16
        // chords per span.
        const int samples = p == 1 ? 1 : 16;
        // The most points possible, one span for each knot interval plus the first point. A cubic
        // with 4 points gives 1 x 16 + 1 = 17.
        if (!fits((n - std::size_t(p)) * std::size_t(samples) + 1))
            return false;
        const std::size_t deg = std::size_t(p);
        std::array<std::array<double, 3>, 16> d{};
        // De Boor's algorithm for a t between knots k and k + 1. Only the degree + 1 control
        // points from k - degree to k matter there. They are blended with x and y multiplied by
        // the weight, which makes rational splines come out right after the final division.
        auto eval = [&](std::size_t k, double t) {
            for (std::size_t j = 0; j <= deg; ++j) {
                const std::size_t i = j + k - deg;
                const double w = e.weights.empty() ? 1.0 : e.weights[i];
                d[j] = {P[i].x * w, P[i].y * w, w};
            }
            // j runs downwards because d[j] is overwritten in place and the next step still needs
            // d[j - 1] from the level before.
            for (std::size_t lvl = 1; lvl <= deg; ++lvl)
                for (std::size_t j = deg; j >= lvl; --j) {
                    // lo is at or before knot k and hi at or after knot k + 1, so for the
                    // non-empty spans evaluated below the divisor is above zero.
                    const double lo = U[j + k - deg], hi = U[j + 1 + k - lvl];
                    const double a = hi > lo ? (t - lo) / (hi - lo) : 0.0;
                    for (int c = 0; c < 3; ++c)
                        d[j][std::size_t(c)] = (1 - a) * d[j - 1][std::size_t(c)] + a * d[j][std::size_t(c)];
                }
            return Point{d[deg][0] / d[deg][2], d[deg][1] / d[deg][2]};
        };
        r.points.reserve((n - deg) * std::size_t(samples) + 1);
        for (std::size_t k = deg; k < n; ++k) {
            // Repeated knots make spans without length, which draw nothing.
            if (!(U[k] < U[k + 1]))
                continue;
            // Later spans leave out sample 0, which is the last point of the span before.
            for (int s = r.points.empty() ? 0 : 1; s <= samples; ++s)
                r.points.push_back(eval(k, U[k] + (U[k + 1] - U[k]) * s / samples));
        }
        // The knots of the drawn range are all equal, so there is no curve.
        if (r.points.empty())
            return bad("dxf_spline_knots");
    }
    if ((e.flags & 1) && r.points.size() > 2) {
        // A closed record joins its last point to its first by itself, so a repeated first point
        // is taken off.
        r.closed = true;
        if (r.points.front() == r.points.back())
            r.points.pop_back();
    } else {
        // Only the two ends are corners; the points between them are samples of a curve.
        r.corners = {0, std::uint32_t(r.points.size() - 1)};
    }
    return keep_record(std::move(r));
}

bool DxfParser::emit_text(const Entity& e)
{
    const bool mtext = e.kind == Entity::MText;
    const double height = e.has40 ? e.v40 : 0.0;
    // A text without a positive, finite height or without characters draws nothing and is no
    // failure.
    if (!(height > 0) || !std::isfinite(height) || e.text.empty())
        return true;
    DxfText t;
    t.layer = layer_index(e.layer);
    // The order matters: formatting goes first, while \U+ escapes are still raw, then the bytes
    // are decoded, and the %% codes are replaced last.
    t.text = with_special_characters(
        decode_name(mtext ? mtext_plain(e.text) : e.text, codepage_));
    double angle = e.v50 * PI / 180;
    // Group 41 is used as a width factor for a TEXT only; an MTEXT has factor 1.
    const double width = !mtext && e.has41 && e.v41 > 0 && std::isfinite(e.v41) ? e.v41 : 1.0;
    t.at = e.p10;
    if (mtext) {
        // The attachment point counts 1 to 9 in rows of three from the top left. 5 gives halign 1
        // and valign 2, the middle; 9 gives 2 and 1, the bottom right. Other values count as 1.
        const long long a = e.i71 >= 1 && e.i71 <= 9 ? e.i71 : 1;
        t.halign = int((a - 1) % 3);
        t.valign = 3 - int((a - 1) / 3);
        // A direction vector takes precedence over the angle of group 50.
        if (e.has11 && (e.p11.x != 0 || e.p11.y != 0))
            angle = std::atan2(e.p11.y, e.p11.x);
    } else {
        // Aligned and fitted texts run from the first point towards the second.
        if ((e.i72 == 3 || e.i72 == 5) && e.has11 && !(e.p11 == e.p10)) {
            angle = std::atan2(e.p11.y - e.p10.y, e.p11.x - e.p10.x);
        } else if ((e.i72 != 0 || e.i73 != 0) && e.has11) {
            // A justified TEXT is anchored at its second point. Horizontal value 4 means the
            // middle both ways, hence 1 and 2 whatever group 73 says.
            t.at = e.p11;
            t.halign = e.i72 == 4 ? 1 : int(std::clamp(e.i72, 0LL, 2LL));
            t.valign = e.i72 == 4 ? 2 : int(std::clamp(e.i73, 0LL, 3LL));
        }
    }
    if (!std::isfinite(angle))
        return fail("dxf_bad_text");
    // Size and direction in two vectors, so that expand() can turn, stretch or mirror a text like
    // any other direction. Height 2, width 1 and 90 degrees give along (0,2) and up (-2,0).
    t.along = {std::cos(angle) * height * width, std::sin(angle) * height * width};
    t.up = {-std::sin(angle) * height, std::cos(angle) * height};
    if (e.ez < 0) { // seen from below: the object's x axis points the other way
        t.at.x = -t.at.x;
        t.along.x = -t.along.x;
        t.up.x = -t.up.x;
    }
    if (!charge(1))
        return false;
    if (block_)
        block_->texts.push_back(std::move(t));
    else
        model_texts_.push_back(std::move(t));
    return true;
}

bool DxfParser::keep_layer_entry(const Entity& e)
{
    if (e.name.empty())
        return true;
    // The layer may exist already, through an entity or an earlier entry; its colour and
    // visibility are then overwritten.
    const std::int32_t i = layer_index(e.name);
    // A negative colour number marks a layer that is switched off: -3 gives a hidden layer in
    // green. Bit 1 of the flags marks a frozen one, hidden too.
    layers_[std::size_t(i)].color = aci_color(int(std::abs(e.i62)));
    layers_[std::size_t(i)].hidden_in_file = e.i62 < 0 || (e.flags & 1);
    return true;
}

bool DxfParser::begin_block(const Entity& e)
{
    // Called when the BLOCK entity is complete, so its name and base point are known and its first
    // content is still to come.
    const std::string key = upper_ascii(e.name);
    // Compared by prefix because the names of further layouts carry a number at the end.
    discard_block_ = key.rfind("*MODEL_SPACE", 0) == 0 || key.rfind("*PAPER_SPACE", 0) == 0;
    if (discard_block_) {
        block_ = nullptr;
        return true;
    }
    if (!block_by_name_.count(key)) {
        // The map holds an index, not a pointer, as blocks_ still grows.
        block_by_name_.emplace(key, blocks_.size());
        blocks_.emplace_back();
        blocks_.back().name = e.name;
        blocks_.back().base = e.p10;
        block_ = &blocks_.back();
    } else {
        block_ = nullptr; // a second definition of a name: the first one counts
        discard_block_ = true;
    }
    return true;
}

bool DxfParser::add_vertex(const Entity& e)
{
    // A vertex outside a polyline belongs to nothing.
    if (!poly_open_)
        return true;
    // Face records of a polyface mesh carry no location; spline frame points are not drawn.
    if (((e.flags & 128) && !(e.flags & 64)) || (e.flags & 16))
        return true;
    if (!entity_points_ok(poly_.points.size() + 1))
        return false;
    // Point and bulge are added together to keep the lists equally long.
    poly_.points.push_back(e.p10);
    poly_.bulges.push_back(e.has42 ? e.v42 : 0.0);
    return true;
}

bool DxfParser::emit_arc(const Entity& e)
{
    // Also true for NaN, so such an arc draws nothing.
    if (!(e.v40 > 0))
        return true;
    DxfRecord r;
    r.type = DxfRecord::Type::Curve;
    r.layer = layer_index(e.layer);
    const double rad = e.v40;
    const bool arc = e.kind == Entity::Arc;
    double t0 = 0, sweep = 2 * PI;
    if (arc) {
        t0 = e.v50 * PI / 180;
        double t1 = e.v51 * PI / 180;
        if (!std::isfinite(t0) || !std::isfinite(t1) || std::abs(t0) > 1e6 || std::abs(t1) > 1e6)
            return fail("dxf_bad_arc");
        // Arcs run counterclockwise, so the sweep is brought into the range above 0 up to a full
        // turn. From 350 to 10 degrees the difference of -340 becomes 20; equal angles give a full
        // circle.
        sweep = std::fmod(t1 - t0, 2 * PI);
        if (sweep <= 0)
            sweep += 2 * PI;
    }
    // The radius goes along both axes. An arc lists its end point; a circle does not, as it is
    // closed.
    r.points = DxfPoints(make_arc(e.p10, {rad, 0}, {0, rad}, t0, sweep, arc));
    if (arc)
        r.corners = {0, std::uint32_t(r.points.size() - 1)};
    else
        r.closed = true;
    if (e.ez < 0)
        r.points.transform(-1, 0, 0, 1, 0, 0);
    return keep_record(std::move(r));
}

bool DxfParser::emit_ellipse(const Entity& e)
{
    // Here the groups 40 to 42 are the ratio of the axes and the start and end parameters, in
    // radians and not in degrees as for arcs.
    const double ratio = e.has40 ? e.v40 : 1.0;
    double t0 = e.has41 ? e.v41 : 0.0, t1 = e.has42 ? e.v42 : 2 * PI;
    if (!std::isfinite(t0) || !std::isfinite(t1) || std::abs(t0) > 1e6 || std::abs(t1) > 1e6
        || !std::isfinite(ratio))
        return fail("dxf_bad_ellipse");
    double sweep = t1 - t0;
    // The tolerance takes an end parameter written with rounded digits as a full turn.
    const bool full = std::abs(sweep) >= 2 * PI - 1e-9 || sweep == 0;
    if (full) {
        sweep = 2 * PI;
    } else {
        sweep = std::fmod(sweep, 2 * PI);
        if (sweep <= 0)
            sweep += 2 * PI;
    }
    // Group 11 is a vector from the centre, not a point.
    const Point major = e.p11;
    // The minor axis is the major one turned a quarter about the extrusion direction.
    const double side = e.ez < 0 ? -1.0 : 1.0;
    // A major axis (3,0) with ratio 0.5 gives the minor axis (0,1.5), or (0,-1.5) seen from below.
    // The centre and major axis stay as they are, so there is no mirroring as in emit_arc().
    const Point minor{-major.y * ratio * side, major.x * ratio * side};
    DxfRecord r;
    r.type = DxfRecord::Type::Curve;
    r.layer = layer_index(e.layer);
    r.points = DxfPoints(make_arc(e.p10, major, minor, t0, sweep, !full));
    if (full)
        r.closed = true;
    else
        r.corners = {0, std::uint32_t(r.points.size() - 1)};
    return keep_record(std::move(r));
}

bool DxfParser::keep_insert(const Entity& e)
{
    if (e.name.empty())
        return true;
    InsertRef ref;
    ref.block = upper_ascii(e.name);
    ref.layer = layer_index(e.layer);
    // The block of a dimension is already drawn in its final place, so the placement fields keep
    // their defaults and expand() does not use them.
    if (e.kind == Entity::Dimension) {
        ref.in_place = true;
    } else {
        ref.at = e.p10;
        // A missing scale is 1; a scale written as 0 is kept.
        ref.sx = e.has41 ? e.v41 : 1.0;
        ref.sy = e.has42 ? e.v42 : 1.0;
        ref.rotation_deg = e.v50;
        ref.columns = std::max(1LL, e.count70);
        ref.rows = std::max(1LL, e.count71);
        ref.column_gap = e.v44;
        ref.row_gap = e.v45;
        ref.mirrored = e.ez < 0;
    }
    if (!charge(1))
        return false;
    if (block_)
        block_->inserts.push_back(std::move(ref));
    else
        model_inserts_.push_back(std::move(ref));
    return true;
}

// The entity whose groups were read is complete: what it draws is kept.
bool DxfParser::finish()
{
    Entity& e = e_;
    using K = Entity::Kind;
    // The layer and block cases below come before any use of this, as they keep the parser's state
    // and must run even where content is dropped.
    const bool skip = e.paper || discarding();
    switch (e.kind) {
    case K::LayerEntry:
        return keep_layer_entry(e);
    case K::BlockStart:
        return begin_block(e);
    case K::BlockEnd:
        // From here to the next BLOCK, discarding() holds in the BLOCKS section.
        block_ = nullptr;
        discard_block_ = false;
        return true;
    case K::Line:
        if (skip)
            return true;
        return keep_record({DxfRecord::Type::Line, {e.p10, e.p11}, false, layer_index(e.layer), {}});
    case K::LwPolyline:
        // The count is checked even for a polyline that is then dropped, as a mismatch points to a
        // damaged file.
        if (e.declared_vertices >= 0 && std::size_t(e.declared_vertices) != e.points.size())
            return fail("dxf_polyline_count", {{QStringLiteral("declared"), e.declared_vertices},
                                               {QStringLiteral("found"), qulonglong(e.points.size())}});
        return emit_polyline(e);
    case K::Polyline:
        // Takes over the layer, flags and extrusion; the vertices follow as entities of their own
        // and are collected by add_vertex().
        poly_ = e;
        poly_.points.clear();
        poly_.bulges.clear();
        poly_open_ = true;
        return true;
    case K::Vertex:
        return add_vertex(e);
    case K::SeqEnd:
        // An end without a polyline, or after one that start() has closed already, does nothing.
        if (!poly_open_)
            return true;
        poly_open_ = false;
        return emit_polyline(poly_);
    case K::Arc:
    case K::Circle:
        return skip ? true : emit_arc(e);
    case K::Ellipse:
        return skip ? true : emit_ellipse(e);
    case K::Spline:
        return skip ? true : emit_spline(e);
    case K::Text:
    case K::MText:
        return skip ? true : emit_text(e);
    case K::Insert:
    case K::Dimension:
        return skip ? true : keep_insert(e);
    default:
        return true;
    }
}

bool DxfParser::group(int code, std::string_view value, std::size_t line)
{
    // Comments (999) may stand before the first section. Any other beginning is not a DXF.
    if (!seen_first_) {
        if (code == 999)
            return true;
        seen_first_ = true;
        if (code != 0 || value != "SECTION")
            return fail(NOT_DXF);
    }
    if (code == 0) {
        // The entity before this group has all its groups now and must be kept before e_ is reset
        // for the next.
        if (!finish())
            return false;
        if (value == "SECTION") {
            expect_section_name_ = true;
            // With no entity set, the next finish() has nothing to do.
            e_.reset(Entity::None);
            return true;
        }
        if (value == "ENDSEC") {
            section_.clear();
            table_.clear();
            e_.reset(Entity::None);
            // Called to close a polyline still open, here and at EOF.
            return start("ENDSEC");
        }
        if (value == "EOF") {
            at_eof_ = true;
            return start("EOF");
        }
        if (section_ == "TABLES") {
            if (value == "TABLE") {
                expect_table_name_ = true;
                e_.reset(Entity::None);
                return true;
            }
            if (value == "ENDTAB") {
                table_.clear();
                e_.reset(Entity::None);
                return true;
            }
        }
        return start(value);
    }
    // Comes before the header and entity groups, where a group 2 has another meaning.
    if (expect_section_name_ && code == 2) {
        expect_section_name_ = false;
        section_.assign(value);
        return true;
    }
    if (expect_table_name_ && code == 2) {
        expect_table_name_ = false;
        table_.assign(value);
        return true;
    }
    (void)line;
    if (section_ == "HEADER")
        return header_group(code, value);
    // The values of entities that are not drawn are not even parsed, so nothing in them can refuse
    // the file.
    if (e_.kind == Entity::None || e_.kind == Entity::Other)
        return true;
    return entity_group(code, value);
}

bool DxfParser::expand(const InsertRef& ref, const Affine& outer, std::int32_t outer_layer,
                       int depth)
{
    const auto found = block_by_name_.find(ref.block);
    if (found == block_by_name_.end())
        return true; // a reference to a block the file lacks draws nothing
    // The reference holds through the recursion below, as no block is added once reading is over.
    Block& b = blocks_[found->second];
    if (b.expanding)
        return fail("dxf_block_inserts_itself", {{QStringLiteral("name"), decode_name(b.name, codepage_)}});
    // Counts nested inserts from 1. It also bounds the recursion, and with it the use of the
    // stack.
    if (depth > limits_.max_block_depth)
        return fail("dxf_blocks_too_deep", {{QStringLiteral("count"), limits_.max_block_depth}});
    // Content on layer 0 takes the layer of the reference that draws it.
    const std::int32_t layer = ref.layer == layer0_ && outer_layer >= 0 ? outer_layer : ref.layer;
    // Cleared only on success: a failure ends the whole reading.
    b.expanding = true;
    const double rot = ref.rotation_deg * PI / 180;
    const double cs = std::cos(rot), sn = std::sin(rot);
    for (long long row = 0; row < ref.rows; ++row)
        for (long long col = 0; col < ref.columns; ++col) {
            // Each repetition costs one even if the block is empty, so enormous row and column
            // counts run into the budget instead of looping on.
            if (!charge(1))
                return false;
            Affine m = outer;
            if (!ref.in_place) {
                // The gaps turn with the insert but are not multiplied by its scale.
                const double ox = col * ref.column_gap, oy = row * ref.row_gap;
                // Scales first and then turns.
                Affine local{cs * ref.sx, -sn * ref.sy, sn * ref.sx, cs * ref.sy, 0, 0};
                // Chosen so that the base point lands on the insert's point. With base (1,0),
                // scale 2, no rotation and point (10,0), e is 10 - 2 = 8, and the base goes to 2 x
                // 1 + 8 = 10.
                local.e = ref.at.x + cs * ox - sn * oy - (local.a * b.base.x + local.b * b.base.y);
                local.f = ref.at.y + sn * ox + cs * oy - (local.c * b.base.x + local.d * b.base.y);
                if (ref.mirrored)
                    local = then(local, Affine{-1, 0, 0, 1, 0, 0});
                // The insert's own placement applies first, then that of the inserts around it.
                m = then(local, outer);
            }
            for (const DxfRecord& r : b.records) {
                // Asked before the copy is made. For an arc this counts its flattened points,
                // although the copy holds only its parameters.
                if (!charge(r.points.size()))
                    return false;
                DxfRecord copy = r;
                copy.points.transform(m.a, m.b, m.c, m.d, m.e, m.f);
                if (copy.layer == layer0_)
                    copy.layer = layer;
                model_.push_back(std::move(copy));
            }
            if (!charge(b.texts.size()))
                return false;
            for (const DxfText& t : b.texts) {
                DxfText copy = t;
                copy.at = m.map(t.at);
                copy.along = m.turn(t.along);
                copy.up = m.turn(t.up);
                if (copy.layer == layer0_)
                    copy.layer = layer;
                model_texts_.push_back(std::move(copy));
            }
            // Inner inserts get the combined placement and the layer found here, so layer 0 is
            // passed down through several levels.
            for (const InsertRef& inner : b.inserts)
                if (!expand(inner, m, layer, depth + 1))
                    return false;
        }
    b.expanding = false;
    return true;
}

// Every group of the file handed to group(), up to its EOF; the refusal when it has none.
std::optional<QString> DxfParser::read_groups(LineSource& source)
{
    std::string_view code_line, value_line;
    bool first = true;
    while (!at_eof_ && source.next(&code_line)) {
        if (first) {
            first = false;
            // A UTF-8 byte order mark, which would keep the first code from being read as a
            // number.
            if (code_line.substr(0, 3) == "\xEF\xBB\xBF")
                code_line.remove_prefix(3);
        }
        // The code has to be parsed before the next call of next(), which may move the buffer that
        // code_line points into.
        const std::string_view code_text = trim_view(code_line);
        int code = 0;
        const auto r = std::from_chars(code_text.data(), code_text.data() + code_text.size(), code);
        if (code_text.empty() || r.ec != std::errc() || r.ptr != code_text.data() + code_text.size()) {
            // Blank lines are passed over only before the first group; later they would put codes
            // and values out of step.
            if (code_text.empty() && !seen_first_)
                continue;
            // Before the first group a line that is no number means some other kind of file;
            // afterwards it means damage, reported with its line.
            if (!seen_first_)
                return refusal(lang_, NOT_DXF);
            return refusal(lang_, "dxf_bad_group_code",
                           {{QStringLiteral("line"), qulonglong(source.line_number())}});
        }
        const std::size_t line = source.line_number();
        // A code without its value line: the file ends inside a group.
        if (!source.next(&value_line))
            return refusal(lang_, INCOMPLETE);
        if (!group(code, trim_view(value_line), line))
            return failure_.isEmpty() ? refusal(lang_, "dxf_unreadable") : failure_;
    }
    // Asked first, because a failed read ends the loop just as an early end of the file does.
    if (source.read_failed())
        return refusal(lang_, "dxf_read_interrupted");
    if (!seen_first_)
        return refusal(lang_, NOT_DXF);
    if (!at_eof_)
        return refusal(lang_, INCOMPLETE);
    return std::nullopt;
}

// The model space's records and texts checked and counted per layer, with their extents.
std::optional<QString> DxfParser::assemble(DxfDrawing& drawing)
{
    // Coordinates a sheet can hold: finite, and within a billion kilometres of millimetres.
    constexpr double LIMIT = 1e12;
    bool any = false;
    for (const DxfRecord& rec : model_) {
        for (const Point& p : rec.points) {
            // The comparisons are written so that NaN fails them too.
            if (!(std::abs(p.x) <= LIMIT && std::abs(p.y) <= LIMIT))
                return refusal(lang_, "dxf_bad_coordinates");
            if (!any) {
                // The first point starts the extents; starting from 0 would draw the origin into
                // every drawing.
                drawing.min_x = drawing.max_x = p.x;
                drawing.min_y = drawing.max_y = p.y;
                any = true;
            }
            drawing.min_x = std::min(drawing.min_x, p.x);
            drawing.max_x = std::max(drawing.max_x, p.x);
            drawing.min_y = std::min(drawing.min_y, p.y);
            drawing.max_y = std::max(drawing.max_y, p.y);
        }
        ++layers_[std::size_t(rec.layer)].entities;
    }
    // Texts do not widen the extents, so a drawing of texts alone has none.
    drawing.has_extents = any;
    for (const DxfText& t : model_texts_) {
        // The two vectors are checked as well, since scales of nested inserts multiply.
        if (!(std::abs(t.at.x) <= LIMIT && std::abs(t.at.y) <= LIMIT && std::abs(t.along.x) <= LIMIT
              && std::abs(t.along.y) <= LIMIT && std::abs(t.up.x) <= LIMIT
              && std::abs(t.up.y) <= LIMIT))
            return refusal(lang_, "dxf_bad_coordinates");
        ++layers_[std::size_t(t.layer)].entities;
    }
    drawing.texts = std::move(model_texts_);
    // Both lists have the same length and order. Decoded once for each layer, not for each entity.
    for (std::size_t i = 0; i < layers_.size(); ++i)
        layers_[i].name = decode_name(layer_raw_[i], codepage_);
    drawing.layers = std::move(layers_);
    drawing.records = std::move(model_);
    drawing.metres_per_unit = metres_per_dxf_unit(insunits_);
    return std::nullopt;
}

std::optional<DxfDrawing> DxfParser::read(LineSource& source, QString* error)
{
    auto give_up = [&](const QString& why) -> std::optional<DxfDrawing> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // Has to be the first layer made: it gets index 0, on which the next line and the tests
    // against layer0_ in expand() rely.
    layer0_ = layer_index("0");
    layers_[0].color = aci_color(7);
    if (auto refusal = read_groups(source))
        return give_up(*refusal);
    block_ = nullptr;
    discard_block_ = false;
    // Only now, as an insert may name a block defined later in the file. It starts with no
    // transformation, no outer layer (-1) and depth 1.
    for (const InsertRef& ref : model_inserts_)
        if (!expand(ref, Affine{}, -1, 1))
            return give_up(failure_);
    DxfDrawing drawing;
    // After the expansion, so that inserted content is checked and counted too.
    if (auto refusal = assemble(drawing))
        return give_up(*refusal);
    return drawing;
}

// The last group of a complete file is 0 / EOF; a file cut short is named as such before its
// cut end can be taken for damage.
bool ends_with_eof(std::string_view tail)
{
    // The length is given because the set contains a zero byte, which would end it otherwise. In
    // "0\nEOF\r\n" the last other character is at 4, and the three from 2 are "EOF".
    const auto end = tail.find_last_not_of(std::string_view(" \t\r\n\0", 5));
    return end != std::string_view::npos && end >= 2 && tail.substr(end - 2, 3) == "EOF";
}

// The refusal of a file without its end: not a DXF at all, or one cut short.
std::nullopt_t refuse_unfinished(std::string_view head, QString* error, const QString& lang)
{
    // Only the first groups matter here: no budget, so nothing is built from them.
    LineSource probe(head.substr(0, 4096));
    // Runs the parser over the first 4096 bytes just to see how it fails; what it would return is
    // dropped. A first group that is no section gives the text compared below, and any other
    // outcome means a DXF that was cut short.
    QString first;
    DxfLimits none;
    none.max_points = 0;
    DxfParser(none, lang).read(probe, &first);
    const QString not_dxf = refusal(lang, NOT_DXF);
    if (error)
        *error = first == not_dxf ? not_dxf : refusal(lang, INCOMPLETE);
    return std::nullopt;
}

std::optional<DxfDrawing> read_text(std::string_view text, QString* error,
                                    const DxfLimits& limits, const QString& lang)
{
    // Looks at the last 256 bytes only, or at all of a shorter text.
    if (!ends_with_eof(text.substr(text.size() - std::min<std::size_t>(text.size(), 256))))
        return refuse_unfinished(text, error, lang);
    LineSource source(text);
    return DxfParser(limits, lang).read(source, error);
}

} // namespace

std::optional<double> metres_per_dxf_unit(int insunits)
{
    // Indexed by the value of $INSUNITS: 1 is the inch, 4 the millimetre, 6 the metre. The
    // fractions over 3937 are the US survey units.
    static constexpr std::array<double, 25> METRES = {
        0, 0.0254, 0.3048, 1609.344, 0.001, 0.01, 1, 1000, 2.54e-8, 2.54e-5, 0.9144, 1e-10, 1e-9,
        1e-6, 0.1, 10, 100, 1e9, 1.495978707e11, 9.4607304725808e15, 3.0856775814913673e16,
        1200.0 / 3937.0, 100.0 / 3937.0, 3600.0 / 3937.0, 6336000.0 / 3937.0};
    // 0 means that no unit is given; it and values beyond the table have no length.
    if (insunits <= 0 || insunits >= int(METRES.size()))
        return std::nullopt;
    return METRES[std::size_t(insunits)];
}

QString dxf_record_type_name(const DxfRecord& record)
{
    switch (record.type) {
    case DxfRecord::Type::Line:
        return QStringLiteral("line");
    case DxfRecord::Type::Polyline:
        return QStringLiteral("polyline");
    case DxfRecord::Type::Curve:
        break;
    }
    // Outside the switch so that every path returns a text.
    return QStringLiteral("curve");
}

bool is_binary_dxf(const QByteArray& bytes)
{
    // Asks for all 22 bytes, so that binary_to_ascii() can start behind them, but compares only
    // the 21 before the zero.
    return bytes.size() >= BINARY_SENTINEL_SIZE
        && std::memcmp(bytes.constData(), BINARY_SENTINEL, BINARY_SENTINEL_SIZE - 1) == 0;
}

std::optional<DxfDrawing> read_dxf_drawing(const QByteArray& bytes, QString* error,
                                           const DxfLimits& limits, const QString& lang)
{
    if (is_binary_dxf(bytes)) {
        // The parser works on views into this text, so it has to live until read_text() has
        // returned.
        std::string text;
        if (!binary_to_ascii(bytes, &text, error, lang))
            return std::nullopt;
        return read_text(text, error, limits, lang);
    }
    return read_text(std::string_view(bytes.constData(), std::size_t(bytes.size())), error,
                     limits, lang);
}

std::optional<DxfDrawing> read_dxf_drawing_file(const QString& path, QString* error,
                                                const DxfLimits& limits, const QString& lang)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = refusal(lang, "dxf_file_error", {{QStringLiteral("name"), QFileInfo(path).fileName()},
                                                      {QStringLiteral("error"), file.errorString()}});
        return std::nullopt;
    }
    // peek() leaves the file at its start, where the text reading begins.
    const QByteArray head = file.peek(BINARY_SENTINEL_SIZE);
    // A binary drawing is read into memory whole; a text is read in pieces below.
    if (is_binary_dxf(head))
        return read_dxf_drawing(file.readAll(), error, limits, lang);
    // Looks at the end first, so that a large file cut short is refused without being read
    // through. For small files, or when the seek fails, read_groups() finds the missing end
    // itself.
    const qint64 size = file.size();
    if (size > 256 && file.seek(size - 256)) {
        const QByteArray tail = file.read(256);
        if (!ends_with_eof(std::string_view(tail.constData(), std::size_t(tail.size())))) {
            file.seek(0);
            const QByteArray head = file.read(4096);
            return refuse_unfinished(std::string_view(head.constData(), std::size_t(head.size())),
                                     error, lang);
        }
        // Back to the start, or the parser would begin behind the tail just read.
        file.seek(0);
    }
    LineSource source(&file);
    return DxfParser(limits, lang).read(source, error);
}

// Returns the records alone, read with the default limits and language; layers, texts and the unit
// are dropped.
std::optional<DxfRecords> read_dxf_file(const QString& path, QString* error)
{
    auto drawing = read_dxf_drawing_file(path, error);
    if (!drawing)
        return std::nullopt;
    return std::move(drawing->records);
}

// The same for a drawing held in memory.
std::optional<DxfRecords> read_dxf_bytes(const QByteArray& bytes, QString* error)
{
    auto drawing = read_dxf_drawing(bytes, error);
    if (!drawing)
        return std::nullopt;
    return std::move(drawing->records);
}

} // namespace veltrac
