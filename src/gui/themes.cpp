#include "themes.h"

#include "glyph_pictures.h"
#include "theme_table.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace veltrac {

namespace {

// Every text colour stands out from the colour it is drawn on by a contrast ratio of at least
// 4.5 (the theme test measures it), disabled text excepted, which keeps 3 on the window and on
// a disabled button's face, so what a control would do can still be read.
const ToolkitColors FLATLY{
    QColor("#ffffff"), QColor("#212529"), QColor("#ffffff"), QColor("#ecf0f1"),
    QColor("#2c3e50"), QColor("#ffffff"), QColor("#5f6e70"), QColor("#ffffff"),
    QColor("#0f7a66"), QColor("#ffffff"), QColor("#ced4da"), QColor("#ced4da"),
    QColor("#2c3e50"), QColor("#ffffff"), QColor("#6c6f72")};

const ToolkitColors SOLAR{
    QColor("#002b36"), QColor("#b4c0c0"), QColor("#073642"), QColor("#0b4252"),
    QColor("#b58900"), QColor("#002b36"), QColor("#839496"), QColor("#002b36"),
    QColor("#2aa198"), QColor("#002b36"), QColor("#fdf6e3"), QColor("#586e75"),
    QColor("#2aa198"), QColor("#002b36"), QColor("#7e9397")};

const ToolkitColors DARKLY{
    QColor("#222222"), QColor("#ffffff"), QColor("#2f2f2f"), QColor("#3a3a3a"),
    QColor("#375a7f"), QColor("#ffffff"), QColor("#555555"), QColor("#ffffff"),
    QColor("#00bc8c"), QColor("#222222"), QColor("#adb5bd"), QColor("#444444"),
    QColor("#375a7f"), QColor("#ffffff"), QColor("#8e8e8e")};

QString filled(const QString& role, const QColor& bg, const QColor& fg, const QColor& window,
              const QColor& muted)
{
    const QString sel = QStringLiteral("QToolButton[role=\"%1\"], QPushButton[role=\"%1\"]").arg(role);
    return QStringLiteral(
               "%1 { background: %2; color: %3; border: 1px solid %2; border-radius: 4px;"
               " padding: 3px 6px; }\n"
               "QToolButton[role=\"%4\"]:hover, QPushButton[role=\"%4\"]:hover { background: %5;"
               " border-color: %5; }\n"
               "QToolButton[role=\"%4\"]:pressed, QPushButton[role=\"%4\"]:pressed { background: %6; }\n"
               "QToolButton[role=\"%4\"]:disabled, QPushButton[role=\"%4\"]:disabled {"
               " background: %7; border-color: %7; color: %8; }\n")
        .arg(sel, bg.name(), fg.name(), role, bg.lighter(115).name(), bg.darker(115).name(),
             disabled_face(bg, window).name(), muted.name());
}

QString outlined(const QString& role, const QColor& line, const QColor& fg, const QColor& hover_bg,
                 const QColor& hover_fg, const QColor& muted)
{
    return QStringLiteral(
               "QToolButton[role=\"%1\"], QPushButton[role=\"%1\"] { background: transparent;"
               " color: %2; border: 1px solid %3; border-radius: 4px; padding: 3px 6px; }\n"
               "QToolButton[role=\"%1\"]:hover, QPushButton[role=\"%1\"]:hover { background: %4;"
               " color: %5; }\n"
               "QToolButton[role=\"%1\"]:disabled, QPushButton[role=\"%1\"]:disabled {"
               " color: %6; border-style: dotted; }\n")
        .arg(role, fg.name(), line.name(), hover_bg.name(), hover_fg.name(), muted.name());
}

} // namespace

QColor disabled_face(const QColor& face, const QColor& window)
{
    return QColor((face.red() + 3 * window.red()) / 4, (face.green() + 3 * window.green()) / 4,
                  (face.blue() + 3 * window.blue()) / 4);
}

QColor light_hover_text(const ToolkitColors& c)
{
    return contrast_ratio(c.window, c.light) >= contrast_ratio(c.text, c.light) ? c.window : c.text;
}

const ToolkitColors& toolkit_colors(const QString& theme_name)
{
    if (theme_name == QLatin1String("flatly"))
        return FLATLY;
    if (theme_name == QLatin1String("darkly"))
        return DARKLY;
    return SOLAR;
}

QString toolkit_style_sheet(const ToolkitColors& c)
{
    QString css;
    css += filled(QStringLiteral("primary"), c.primary, c.on_primary, c.window, c.muted);
    css += filled(QStringLiteral("secondary"), c.secondary, c.on_secondary, c.window, c.muted);
    css += filled(QStringLiteral("success"), c.success, c.on_success, c.window, c.muted);
    css += outlined(QStringLiteral("outline-secondary"), c.secondary, c.text, c.secondary,
                    c.on_secondary, c.muted);
    css += outlined(QStringLiteral("outline-light"), c.light, c.text, c.light,
                    light_hover_text(c), c.muted);
    css += QStringLiteral("QToolButton[role=\"outline-light\"]::menu-indicator { image: none; width: 0; }\n");
    css += QStringLiteral("QFrame[role=\"separator\"] { background: %1; border: none; }\n")
               .arg(c.secondary.name());
    css += QStringLiteral("QToolTip { background: %1; color: %2; border: 1px solid %3; }\n")
               .arg(c.base.name(), c.text.name(), c.border.name());
    // Fusion draws the radio ring a shade off the window colour, invisible on a dark one: the
    // ring and its dot in the text colour.
    css += QStringLiteral(
               "QRadioButton::indicator { width: 10px; height: 10px; border-radius: 6px;"
               " border: 1px solid %1; background: %2; }\n"
               "QRadioButton::indicator:checked { background: qradialgradient(cx: 0.5, cy: 0.5,"
               " radius: 0.5, fx: 0.5, fy: 0.5, stop: 0 %1, stop: 0.55 %1, stop: 0.65 %2,"
               " stop: 1 %2); }\n"
               "QRadioButton::indicator:disabled { border-color: %3; }\n")
               .arg(c.text.name(), c.base.name(), c.muted.name());
    return css;
}

void apply_toolkit_theme(const QString& theme_name)
{
    const ToolkitColors& c = toolkit_colors(theme_name);
    // Re-applying what is already in place would re-polish every widget for nothing.
    static QString applied;
    const QString css = toolkit_style_sheet(c);
    if (applied == theme_name && qApp->styleSheet() == css)
        return;
    // Fusion draws from the palette alike on every platform, so the three themes look the same
    // on Windows, macOS and Linux. Once a style sheet is set, style() is a wrapper whose name
    // says nothing, hence the flag.
    static bool fusion_set = false;
    if (!fusion_set) {
        QApplication::setStyle(
            new GlyphPictureStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
        fusion_set = true;
    }
    QPalette p;
    p.setColor(QPalette::Window, c.window);
    p.setColor(QPalette::WindowText, c.text);
    p.setColor(QPalette::Base, c.base);
    p.setColor(QPalette::AlternateBase, c.alt_base);
    p.setColor(QPalette::Text, c.text);
    p.setColor(QPalette::PlaceholderText, c.muted);
    p.setColor(QPalette::Button, c.window.lightness() > 128 ? c.alt_base : c.base);
    p.setColor(QPalette::ButtonText, c.text);
    p.setColor(QPalette::BrightText, c.on_primary);
    p.setColor(QPalette::Highlight, c.highlight);
    p.setColor(QPalette::HighlightedText, c.on_highlight);
    p.setColor(QPalette::ToolTipBase, c.base);
    p.setColor(QPalette::ToolTipText, c.text);
    p.setColor(QPalette::Link, c.primary);
    p.setColor(QPalette::Light, c.window.lighter(150));
    p.setColor(QPalette::Midlight, c.window.lighter(125));
    p.setColor(QPalette::Mid, c.border);
    p.setColor(QPalette::Dark, c.border.darker(150));
    p.setColor(QPalette::Shadow, c.border.darker(200));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, c.muted);
    QApplication::setPalette(p);
    qApp->setStyleSheet(css);
    applied = theme_name;
}

void set_style_role(QWidget* widget, const QString& role)
{
    if (widget->property("role").toString() == role)
        return;
    widget->setProperty("role", role);
    // A widget not yet polished takes the role with its first polish, when it is shown.
    if (!widget->testAttribute(Qt::WA_WState_Polished))
        return;
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

} // namespace veltrac
