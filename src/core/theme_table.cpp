/*
 * Looks up theme rows and turns their colour strings into usable colours. theme_field() picks a
 * column and passes colours through resolve_color(), which invert_color() also uses, so a grey
 * name means the same in both. Lookups go by exact, case-sensitive theme name, so the order of the
 * rows does not matter to them.
 */
#include "theme_table.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace veltrac {

const std::array<ThemeRow, 3> THEMES = {{
    {"darkly", "black", "gray70", "gray80", "gray60", "Logo-images/Logo fond sombre sans fond.png",
     "#DDDDDD"},
    {"solar", "white", "gray10", "#444", "#6c6c6c", "Logo-images/Logo fond clair sans fond.png",
     "#222222"},
    {"flatly", "white", "gray20", "#444", "#6c6c6c", "Logo-images/Logo fond clair sans fond.png",
     "#000000"},
}};

const ThemeRow* find_theme(const QString& name)
{
    for (const auto& row : THEMES)
        if (name == QLatin1String(row.name))
            return &row;
    return nullptr;
}

const ThemeRow& theme_or_default(const QString& name)
{
    if (const ThemeRow* row = find_theme(name))
        return *row;
    // DEFAULT_THEME has to name a row of THEMES, since the result is dereferenced here.
    return *find_theme(QLatin1String(DEFAULT_THEME));
}

QString theme_field(const ThemeRow& row, const QString& key)
{
    const char* colour = nullptr;
    if (key == QLatin1String("home_bg"))
        colour = row.home_bg;
    else if (key == QLatin1String("home_title"))
        colour = row.home_title;
    else if (key == QLatin1String("home_text"))
        colour = row.home_text;
    else if (key == QLatin1String("home_version"))
        colour = row.home_version;
    else if (key == QLatin1String("dxf_color"))
        colour = row.dxf_color;
    else if (key == QLatin1String("logo"))
        return QString::fromUtf8(row.logo);
    else if (key == QLatin1String("name"))
        return QString::fromLatin1(row.name);
    if (!colour)
        return {};
    // Brings the different spellings to one form: "#444" becomes "#444444" and "gray70" becomes
    // "#b3b3b3". The logo path and the theme name have already returned above, unconverted.
    return resolve_color(QString::fromLatin1(colour)).name();
}

QColor resolve_color(const QString& name)
{
    // X11 greys: "grayN"/"greyN" is N percent of full intensity, rounded half up.
    static const QRegularExpression grey(QStringLiteral("^gr[ae]y(\\d{1,3})$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto m = grey.match(name.trimmed());
    if (m.hasMatch()) {
        const int pct = m.captured(1).toInt();
        // The pattern accepts three digits, so gray101 to gray999 are turned away here as invalid
        // colours.
        if (pct > 100)
            return {};
        // gray70 gives 178.5 + 0.5, so 179; gray10 gives 25.5 + 0.5, so 26.
        const int v = int(std::floor(pct * 255.0 / 100.0 + 0.5));
        return QColor(v, v, v);
    }
    return QColor::fromString(name.trimmed());
}

double contrast_ratio(const QColor& a, const QColor& b)
{
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF())
            + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter; black and
    // white give 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QString invert_color(const QString& name)
{
    QColor c = resolve_color(name);
    if (!c.isValid())
        c = Qt::white;
    // Channels are 16 bits wide here, and dividing by 256 leaves the upper eight: "#DDDDDD" gives
    // 221 per channel, inverted 34, so "#222222".
    const QRgba64 wide = c.rgba64();
    auto inv = [](quint16 channel) { return 255 - channel / 256; };
    return QStringLiteral("#%1%2%3")
        .arg(inv(wide.red()), 2, 16, QLatin1Char('0'))
        .arg(inv(wide.green()), 2, 16, QLatin1Char('0'))
        .arg(inv(wide.blue()), 2, 16, QLatin1Char('0'));
}

} // namespace veltrac
