#include "number_format.h"

#include <QByteArray>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace veltrac {

std::string shortest_real(double value)
{
    if (!std::isfinite(value))
        return "null"; // JSON has no NaN or infinity; never written by the model itself
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    std::string s(buf, res.ptr);
    // to_chars may pick exponent form; keep it (valid JSON), but make integral values real.
    if (s.find_first_of(".eEn") == std::string::npos)
        s += ".0";
    return s;
}

QString format_shortest(double value)
{
    return QString::fromStdString(shortest_real(value));
}

QString format_compact(double value)
{
    QString s = format_shortest(value);
    if (s.endsWith(QLatin1String(".0")))
        s.chop(2);
    return s;
}

QString format_fixed(double value, int decimals)
{
    // printf would follow LC_NUMERIC, which Qt sets from the environment at start-up.
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    char buf[512];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed,
                                   std::clamp(decimals, 0, 100));
    if (res.ec != std::errc())
        return QString::fromStdString(shortest_real(value));
    return QString::fromLatin1(buf, res.ptr - buf);
}

double round_decimals(double value, int decimals)
{
    if (!std::isfinite(value))
        return value;
    const QByteArray text = format_fixed(value, decimals).toLatin1();
    double back = value;
    std::from_chars(text.constData(), text.constData() + text.size(), back);
    return back;
}

bool parse_real(QStringView text, double* out)
{
    const QByteArray bytes = text.trimmed().toLatin1();
    const char* first = bytes.constData();
    const char* last = first + bytes.size();
    if (last - first > 1 && *first == '+' && first[1] != '-')
        ++first; // from_chars takes no plus sign
    double v = 0.0;
    const auto res = std::from_chars(first, last, v);
    if (first == last || res.ec != std::errc() || res.ptr != last || !std::isfinite(v))
        return false;
    if (out)
        *out = v;
    return true;
}

bool parse_user_number(const QString& text, double* out)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    return parse_real(t, out);
}

} // namespace veltrac
