#include "number_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>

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

QString format_fixed(double value, int decimals)
{
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    return QString::fromLatin1(buf);
}

bool parse_user_number(const QString& text, double* out)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    if (out)
        *out = v;
    return true;
}

} // namespace veltrac
