#pragma once
// Small elements and geometries shared by the tests.

#include "cecb_config.h"
#include "element_form.h"
#include "models.h"

#include <QtTest>

namespace veltrac::test {

inline Geometry rect_geometry(double x, double y, double w, double h)
{
    Geometry g;
    g.source = "p1";
    g.type = "polygon";
    g.is_rectangle = true;
    g.points = {Point{x, y}, Point{x + w, y}, Point{x + w, y + h}, Point{x, y + h}};
    return g;
}

inline Geometry line_geometry(const PointList& points)
{
    Geometry g;
    g.source = "p1";
    g.type = "polyline";
    g.points = points;
    return g;
}

// A wall drawn as a polygon on the sheet `plan_id`, labelled with its code.
inline Surface polygon_surface(const QString& plan_id, PointList pts, bool rectangle = false,
                               const QString& code = QStringLiteral("Mu-1"))
{
    Surface s;
    s.code = code;
    Geometry g;
    g.source = plan_id;
    g.type = QStringLiteral("polygon");
    g.is_rectangle = rectangle;
    g.label = s.code;
    g.points = std::move(pts);
    s.geometry = g;
    return s;
}

// A classified element; walls and openings face south.
inline Surface make_surface(SurfaceKind kind, const QString& xml, const QString& code)
{
    Surface s;
    s.kind = kind;
    s.xml_type = xml;
    s.code = code;
    s.situation = situation_from_xml_type(kind, xml, "fr").value_or(QString());
    s.geometry = rect_geometry(0, 0, 100, 100);
    s.area_gross = 1.0;
    apply_cecb(s, true);
    if (kind == SurfaceKind::Mur || kind == SurfaceKind::Ouverture)
        s.orientation = Orientation::South;
    return s;
}

// A new element drawn as a 1 m × 1 m rectangle at (10, 20) on a sheet of 0.01 m per unit.
inline ElementFormSetup create_setup(std::optional<SurfaceKind> kind = std::nullopt)
{
    ElementFormSetup s;
    s.geometry = rect_geometry(10, 20, 100, 100);
    s.area = 1.0;
    s.scale = 0.01;
    s.default_kind = kind;
    return s;
}

// Editing an existing element of the project.
inline ElementFormSetup edit_setup(const Surface& element)
{
    ElementFormSetup s;
    s.geometry = *element.geometry;
    s.area = element.area_gross;
    s.scale = 0.01;
    s.element_id = element.id;
    return s;
}

} // namespace veltrac::test

// The form needs the real catalogue and the French texts; without them there is nothing to
// check, so the test skips.
#define REQUIRE_CATALOGUE()                                                                  \
    do {                                                                                     \
        const veltrac::CecbRow* row = veltrac::find_cecb_row(veltrac::SurfaceKind::Mur,      \
                                                             "Facade");                      \
        if (!row || veltrac::get_cecb_label(*row, "fr") != QString::fromUtf8("Mur extérieur")) \
            QSKIP("catalogue or translation table not available in this build");             \
    } while (0)
