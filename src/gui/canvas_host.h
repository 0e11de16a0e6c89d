#pragma once
// What a plan canvas needs from the window that owns it. MainWindow implements it; tests use a
// small fake. Keeping the canvas on this interface lets it be built and tested alone.

#include "project_document.h"

#include <QColor>
#include <QString>

#include <optional>

namespace veltrac {

class CanvasView;
class Prompter;
class Sidebar;
struct Project;

class CanvasHost {
public:
    virtual ~CanvasHost() = default;
    virtual QString language() const = 0;                    // "fr", "de" or "it"
    virtual QString current_theme() const = 0;               // "flatly", "solar", "darkly"
    // A value of the current theme's row ("home_bg", "home_title", "home_text",
    // "home_version", "logo", ...); empty when the theme lacks it.
    virtual QString theme_value(const QString& key) const = 0;
    virtual QColor get_dxf_color() const = 0;
    virtual QString app_version() const = 0;
    virtual Prompter& prompter() = 0;
    // Records one undo snapshot of the whole project after a user action.
    virtual void _push_undo() = 0;
    // The same, saying what changed so that the views showing it follow; by default the step
    // is recorded and the inventory panel, if any, shown again.
    virtual void record_change(ProjectDocument::Change change, const QString& plan_id);
    // The inventory panel, or nullptr while there is none.
    virtual Sidebar* sidebar() { return nullptr; }
    // A sheet's scale was set by a calibration.
    virtual void plan_calibrated(const QString& /*plan_id*/) {}
    // The clipboard: copies one element, and pastes the copied ones onto a canvas at its last
    // right-click point.
    virtual void copy_surface(const QString& /*surface_id*/) {}
    virtual void paste_surface(CanvasView& /*canvas*/) {}
    // Drawings of at least this many bytes are read on a worker while the window goes on;
    // none without a value (an off-screen rendering reads at once).
    virtual std::optional<qint64> dxf_background_read_bytes() const { return std::nullopt; }
};

} // namespace veltrac
