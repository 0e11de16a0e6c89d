#include "element_edits.h"

#include "cecb_config.h"
#include "element_form.h"
#include "geometry.h"

#include <cmath>

namespace veltrac {

namespace {

const QString TOWARDS_HEATED = QStringLiteral("TowardsHeated");
const QString TREMIE = QStringLiteral("Trémie");
constexpr double DEFAULT_SCALE = 0.01;
constexpr double DEFAULT_NEXT_ROOM_TEMPERATURE = 20.0;

// Takes a type with its catalogue label and values; false (nothing changed) without a row.
bool take_type(Surface& child, const QString& xml_type, const QString& lang)
{
    const auto label = situation_from_xml_type(child.kind, xml_type, lang);
    if (!label)
        return false;
    const auto old_type = child.xml_type;
    child.xml_type = xml_type;
    if (!apply_cecb(child, true)) {
        child.xml_type = old_type;
        return false;
    }
    child.situation = *label;
    return true;
}

// What a family shares: kind, catalogue classification, values and description.
void copy_classification(Surface& to, const Surface& from)
{
    to.kind = from.kind;
    to.situation = from.situation;
    to.cecb_class = from.cecb_class;
    to.xml_type = from.xml_type;
    to.u_value = from.u_value;
    to.b_factor = from.b_factor;
    to.temperature_next_room = from.temperature_next_room;
    to.orientation = from.orientation;
    to.description = from.description;
}

} // namespace

bool is_exterior_parent_type(const QString& xml_type)
{
    // One rule for both questions: an exterior parent is one that holds windows and doors.
    return xml_type != TOWARDS_HEATED
        && allowed_opening_types_for_parent_type(xml_type).contains(QStringLiteral("Window"));
}

QString convert_parent_xml_type_for_child(const Surface& parent, SurfaceKind child_kind,
                                          const QString& current_xml)
{
    const QString parent_type = parent.xml_type.value_or(QString());
    if (parent_type == TOWARDS_HEATED)
        return TOWARDS_HEATED;
    if (child_kind != SurfaceKind::Ouverture)
        return current_xml;
    const bool exterior = is_exterior_parent_type(parent_type);
    if (current_xml.startsWith(QLatin1String("Door")))
        return exterior ? QStringLiteral("Door") : QStringLiteral("DoorTowardsAttachedRoom");
    return exterior ? QStringLiteral("Window") : QStringLiteral("WindowTowardsAttachedRoom");
}

Geometry new_square_geometry(const QString& plan_id, Point at, double scale_m_per_pixel)
{
    const double s = std::isfinite(scale_m_per_pixel) && scale_m_per_pixel > 0
        ? scale_m_per_pixel
        : DEFAULT_SCALE;
    const double side = 1.0 / s;
    Geometry g;
    g.source = plan_id;
    g.type = QStringLiteral("polygon");
    g.is_rectangle = true;
    g.points = {Point{at.x, at.y}, Point{at.x + side, at.y}, Point{at.x + side, at.y + side},
                Point{at.x, at.y + side}};
    return g;
}

Geometry new_child_geometry(const QString& plan_id, Point at, double scale_m_per_pixel,
                            const Surface& parent)
{
    Geometry g = new_square_geometry(plan_id, at, scale_m_per_pixel);
    const Geometry* outline = parent.geometry ? &*parent.geometry : nullptr;
    if (!outline || outline->source != plan_id || outline->type == QLatin1String("polyline"))
        return g;
    const double side = g.points[1]->x - g.points[0]->x;
    if (auto inside = rectangle_within(outline->points, at, side, side))
        g.points = std::move(*inside);
    return g;
}

QStringList propagate_to_children(Project& project, const QString& parent_id,
                                  const QString& lang)
{
    const Surface* found = project.get_surface_by_id(parent_id);
    if (!found)
        return {};
    const Surface parent = *found;
    QStringList ids;
    for (Surface& child : project.surfaces) {
        if (child.parent_id != parent.id || child.id == parent.id)
            continue;
        ids << child.id;
        child.orientation = parent.orientation;
        child.temperature_next_room = parent.temperature_next_room;
        const QString current = child.xml_type.value_or(QString());
        if (child.kind == SurfaceKind::Ouverture) {
            const QString type = convert_parent_xml_type_for_child(parent, child.kind, current);
            take_type(child, type, lang);
            if (child.xml_type == TOWARDS_HEATED) {
                if (!child.temperature_next_room)
                    child.temperature_next_room = DEFAULT_NEXT_ROOM_TEMPERATURE;
            } else {
                child.temperature_next_room.reset();
            }
        } else if (current == TREMIE) {
            take_type(child, TREMIE, lang);
        } else if (parent.xml_type) {
            // A local U-value area follows its parent's type where its kind has that row.
            take_type(child, *parent.xml_type, lang);
        }
    }
    return ids;
}

void copy_edit_fields(Surface& element, const Surface& updated)
{
    copy_classification(element, updated);
    element.parent_id = updated.parent_id;
    element.area_gross = updated.area_gross;
    element.frame_fraction = updated.frame_fraction;
    element.ff_params = updated.ff_params;
    element.show_lengths = updated.show_lengths;
    element.show_area = updated.show_area;
}

bool apply_group_values(Surface& member, const Surface& updated, double size_factor)
{
    copy_classification(member, updated);
    member.code = updated.code;
    member.original_code = updated.code;
    if (member.geometry)
        member.geometry->label = updated.code;

    if (!updated.geometry || !updated.geometry->is_rectangle || !member.geometry)
        return false;
    const std::vector<Point> shape = updated.geometry->solid_points();
    const std::vector<Point> own = member.geometry->solid_points();
    if (shape.size() < 3 || own.empty())
        return false;
    const double k = std::isfinite(size_factor) && size_factor > 0 ? size_factor : 1.0;
    const double w = (shape[2].x - shape[0].x) * k, h = (shape[2].y - shape[0].y) * k;
    const Point p = own.front();
    const PointList points = {Point{p.x, p.y}, Point{p.x + w, p.y}, Point{p.x + w, p.y + h},
                              Point{p.x, p.y + h}};
    const bool changed = points != member.geometry->points || !member.geometry->is_rectangle;
    member.geometry->points = points;
    member.geometry->is_rectangle = true;
    return changed;
}

} // namespace veltrac
