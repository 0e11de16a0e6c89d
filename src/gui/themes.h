#pragma once
// The look of every widget under each window theme: a palette and one application style
// sheet. Buttons pick their colour through the dynamic property "role" ("primary",
// "secondary", "success", "outline-secondary", "outline-light").

#include <QColor>
#include <QString>

class QWidget;

namespace veltrac {

struct ToolkitColors {
    QColor window;      // background of windows and frames
    QColor text;        // ordinary text
    QColor base;        // background of inputs, lists and text areas
    QColor alt_base;    // alternate rows, hovered entries
    QColor primary;
    QColor on_primary;
    QColor secondary;
    QColor on_secondary;
    QColor success;
    QColor on_success;
    QColor light;       // outline of the light-styled buttons
    QColor border;
    QColor highlight;   // selection
    QColor on_highlight;
    QColor muted;       // text of disabled controls: readable, plainly fainter than text
};

// Colours of a toolkit theme; the default theme's for an unknown name.
const ToolkitColors& toolkit_colors(const QString& theme_name);

// The face of a filled button while disabled: a quarter of its colour over the window's, so
// it plainly does nothing yet its text (the muted colour) still reads.
QColor disabled_face(const QColor& face, const QColor& window);

// Text on the light outline button while hovered: the window's colour or the text colour,
// whichever reads better on the light colour.
QColor light_hover_text(const ToolkitColors& colors);

// The application style sheet of a theme.
QString toolkit_style_sheet(const ToolkitColors& colors);

// Applies palette and style sheet to the whole application, present and later widgets.
void apply_toolkit_theme(const QString& theme_name);

// Sets a widget's colour role and re-polishes it so the style sheet takes the change.
void set_style_role(QWidget* widget, const QString& role);

} // namespace veltrac
