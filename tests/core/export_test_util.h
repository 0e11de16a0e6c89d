/*
 * Fills a Project with hand-made surfaces and reads or writes whole files, for tests that compare
 * what an export produces. The short builders return a SurfaceFields, which add_surface copies
 * into a new Surface, appends to the project and answers with its id. That id can be passed as
 * parent_id for a later element.
 */
#pragma once
// Small builders for the export tests: elements classified by hand, so the tests state every
// value that the exports read.

#include "cecb_config.h"
#include "models.h"

#include <QFile>
#include <QString>

#include <optional>

namespace veltrac::test {

inline bool catalogue_loaded()
{
    return !CECB_MAP_XML().empty();
}

// QSKIP returns from the function it is expanded in, so use this directly in a test slot; inside a
// helper the test would carry on.
#define REQUIRE_CATALOGUE()                                                                    \
    do {                                                                                       \
        if (!veltrac::test::catalogue_loaded())                                                \
            QSKIP("needs the CECB catalogue rows");                                            \
    } while (0)

// A file that an export must leave untouched when it fails.
inline bool write_bytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}
inline QByteArray read_bytes(const QString& path)
{
    // A file that cannot be opened reads the same as an empty one, so compare against content that
    // is not empty.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The builders below fill this by position, so a field inserted in the middle shifts their values.
// A field left out keeps its default: wall() gets U 0.25 and no b.
struct SurfaceFields {
    SurfaceKind kind = SurfaceKind::Mur;
    std::optional<QString> cecb_class;
    std::optional<QString> xml_type;
    QString code;
    double area = 0.0;
    std::optional<Orientation> orientation;
    std::optional<double> u = 0.25;
    std::optional<double> b;
    QString description;
    std::optional<double> slope;
};

// Returns the new element's id (references into the list do not survive the next insertion).
inline QString add_surface(Project& project, const SurfaceFields& fields,
                           const QString& parent_id = {}, const QString& plan_id = "p1")
{
    Surface s;
    s.kind = fields.kind;
    s.cecb_class = fields.cecb_class;
    s.xml_type = fields.xml_type;
    s.code = fields.code;
    s.area_gross = fields.area;
    s.orientation = fields.orientation;
    s.u_value = fields.u;
    s.b_factor = fields.b;
    s.description = fields.description;
    s.roof_slope_deg = fields.slope;
    // The triangle covers 40 square units whatever fields.area says; the two are independent.
    s.geometry = Geometry{plan_id, "polygon", {Point{0, 0}, Point{10, 0}, Point{5, 8}}, {}, fields.code};
    if (!parent_id.isEmpty())
        s.parent_id = parent_id;
    project.surfaces.push_back(s);
    return s.id;
}

inline SurfaceFields wall(const QString& code, double area, std::optional<Orientation> o)
{
    return {SurfaceKind::Mur, "WallExterior", "Facade", code, area, o};
}
inline SurfaceFields window(const QString& code, double area, std::optional<Orientation> o)
{
    return {SurfaceKind::Ouverture, "Window", "Window", code, area, o, 1.1, 1.0};
}
inline SurfaceFields tremie(SurfaceKind kind, const QString& code, double area)
{
    return {kind, std::nullopt, QStringLiteral("Trémie"), code, area, std::nullopt, std::nullopt};
}
inline SurfaceFields sre(const QString& code, double area, const QString& type = "Heated")
{
    return {SurfaceKind::SRE, "EnergyReferenceArea", type, code, area, std::nullopt, std::nullopt,
            1.0};
}
inline SurfaceFields roof(const QString& code, double area, const QString& type,
                        std::optional<double> slope = std::nullopt)
{
    return {SurfaceKind::Toit, "Roof", type, code, area, Orientation::South, 0.2, 1.0, {}, slope};
}
inline SurfaceFields bridge(const QString& code, double length, const QString& type)
{
    // The length travels in the area field and 0.15 in the U field.
    return {SurfaceKind::PontThermique, "ThermalBridgeLinear", type, code, length, std::nullopt,
            0.15};
}

} // namespace veltrac::test
