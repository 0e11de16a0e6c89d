#pragma once
// What the element dialog needs from the canvas that opens it: the language, the project, the
// prompter, and the preview items it draws while it is open. The canvas implements it; tests
// use a small fake, so the dialog can be built and driven alone.

#include <QRect>
#include <QString>

#include <optional>

namespace veltrac {

class Prompter;
struct Geometry;
struct Project;

class ElementDialogContext {
public:
    virtual ~ElementDialogContext() = default;
    virtual QString language() const = 0; // "fr", "de" or "it"
    virtual Project& project() = 0;       // the current project, looked up on every use
    virtual Prompter& prompter() = 0;

    // The canvas side. A context without a canvas leaves these as no-ops.
    virtual bool has_canvas() const { return false; }
    virtual void clear_previews() {}
    virtual void forget_preview_geometry() {}
    virtual void delete_items_tagged(const QString& /*tag*/) {}
    // Shows a geometry as the dashed preview outline.
    virtual void preview_geometry(const Geometry& /*geometry*/) {}
    // Draws the segment lengths and the area label of a geometry as preview overlays.
    virtual void draw_measure_overlays(const Geometry& /*geometry*/, bool /*lengths*/,
                                       bool /*area*/) {}
    virtual void redraw_all() {}
    // The shape's bounding box and the free area of the window's screen, both in screen
    // coordinates, so the form can open beside the shape; no value without a canvas.
    struct ShapeOnScreen {
        QRect shape;
        QRect screen;
    };
    virtual std::optional<ShapeOnScreen> shape_on_screen(const Geometry& /*geometry*/) const
    {
        return std::nullopt;
    }
    // Rebuilds the thermal bridge along the outlines of all openings.
    virtual void update_openings_thermal_bridge() {}
};

} // namespace veltrac
