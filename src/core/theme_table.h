#pragma once
// The window themes: one row of colours and the home-screen logo per theme name. The colours
// are written as the desktop names them (X11 names such as "gray70", or hexadecimal RGB).

#include <QColor>
#include <QString>

#include <array>

namespace veltrac {

struct ThemeRow {
    const char* name;
    const char* home_bg;
    const char* home_title;
    const char* home_text;
    const char* home_version;
    const char* logo; // relative to the resource folder
    const char* dxf_color;
};

extern const std::array<ThemeRow, 3> THEMES;

inline constexpr const char* DEFAULT_THEME = "solar";

// The row of a theme name; nullptr when there is none.
const ThemeRow* find_theme(const QString& name);
// The row of a theme name, or of the default theme for an unknown name.
const ThemeRow& theme_or_default(const QString& name);

// One column of a row by its key ("home_bg", ..., "logo", "dxf_color"); colour columns come
// back as "#rrggbb" so that QColor reads them; empty for an unknown key.
QString theme_field(const ThemeRow& row, const QString& key);

// A colour by X11 name ("white", "gray70", "grey35"), SVG name or hexadecimal form; invalid
// when unknown.
QColor resolve_color(const QString& name);
// Contrast ratio of two colours, 1 to 21, from their relative luminance (sRGB).
double contrast_ratio(const QColor& a, const QColor& b);

// "#rrggbb" with every channel c replaced by 255 - c; "#000000" for an unknown colour, as
// though it were white.
QString invert_color(const QString& name);

} // namespace veltrac
