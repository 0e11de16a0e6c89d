#pragma once
// What a plan canvas opens the element dialog with for a new element: a finished shape of a
// drawing tool or the 1 m square of a context-menu addition.

#include "models.h"

#include <QStringList>

#include <functional>
#include <optional>

namespace veltrac {

struct ElementDialogRequest {
    Geometry geometry;
    double measure = 0.0; // m², or m for a polyline
    std::optional<QString> parent_id;
    std::optional<SurfaceKind> default_kind;
    std::function<void(Surface)> on_create;
    std::function<void()> on_cancel;
    // Presets of a context-menu addition.
    std::optional<QString> default_xml_type;
    std::optional<QStringList> allowed_xml_types;
    std::optional<Orientation> inherited_orientation;
};

} // namespace veltrac
