#pragma once
// A window stand-in for canvas tests: a fixed theme, a scripted prompter and counters.

#include "canvas_host.h"
#include "prompter.h"

#include <QHash>

namespace veltrac {

class FakeHost : public CanvasHost {
public:
    QString lang = QStringLiteral("fr");
    QString theme = QStringLiteral("solar");
    QHash<QString, QString> theme_values = {
        {QStringLiteral("home_bg"), QStringLiteral("#FDF6E3")},
        {QStringLiteral("home_title"), QStringLiteral("#073642")},
        {QStringLiteral("home_text"), QStringLiteral("#586E75")},
        {QStringLiteral("home_version"), QStringLiteral("#93A1A1")},
    };
    QColor dxf_color = QColor(QStringLiteral("#222222"));
    QString version = QStringLiteral("1.2.3");
    ScriptedPrompter prompts;
    Prompter* other_prompter = nullptr; // answers instead of `prompts` when set
    int undo_pushes = 0;

    QString language() const override { return lang; }
    QString current_theme() const override { return theme; }
    QString theme_value(const QString& key) const override { return theme_values.value(key); }
    QColor get_dxf_color() const override { return dxf_color; }
    QString app_version() const override { return version; }
    Prompter& prompter() override { return other_prompter ? *other_prompter : prompts; }
    void _push_undo() override { ++undo_pushes; }
    std::optional<qint64> dxf_worker_bytes; // none: every drawing is read at once
    std::optional<qint64> dxf_background_read_bytes() const override { return dxf_worker_bytes; }
};

} // namespace veltrac
