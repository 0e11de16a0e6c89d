/*
 * Keeps families of surfaces consistent when elements are edited or copied. The ensure functions
 * compare an element with its family and, when it no longer belongs, give it a fresh code built on
 * the family's prefix. The copying functions clone an element, append the clones, then clone its
 * direct children under codes drawn beforehand, and each child copy passes through the geometry
 * rule again. Appending to project.surfaces can move its storage, so pointers from
 * get_surface_by_id must not be used after that; the code works on value copies and ids instead.
 */
#include "families.h"

#include "cecb_config.h"
#include "geometry.h"

#include <QHash>

#include <cmath>
#include <utility>
#include <vector>

namespace veltrac {

namespace {

// A surface that only has a code does not count here, even when others carry that code as their
// original_code. The callers treat such a family head separately.
bool has_family(const Surface& s)
{
    return s.original_code && !s.original_code->isEmpty();
}

// Measures between opposite corners, the first and third points. The absolute values make the
// drawing direction irrelevant.
std::optional<std::pair<double, double>> rectangle_size(const Surface& s)
{
    if (!s.geometry)
        return std::nullopt;
    const std::vector<Point> pts = s.geometry->solid_points();
    if (pts.size() < 3)
        return std::nullopt;
    return std::make_pair(std::abs(pts[2].x - pts[0].x), std::abs(pts[2].y - pts[0].y));
}

std::optional<ShapeSignature> signature_of(const Surface& s)
{
    return s.geometry ? shape_signature(s.geometry->points) : std::nullopt;
}

bool is_rectangle(const Surface& s)
{
    return s.geometry && s.geometry->is_rectangle;
}

// Passing a null original_code takes the surface out of its family and leaves the code as its only
// identity. The geometry label follows the code.
void set_code(Surface& s, const QString& code, std::optional<QString> original_code)
{
    s.code = code;
    s.original_code = std::move(original_code);
    if (s.geometry)
        s.geometry->label = code;
}

// A copy of `source` shifted by (dx, dy), in the given family, under the given parent.
Surface shifted_clone(const Surface& source, double dx, double dy, const QString& code,
                      std::optional<QString> parent_id)
{
    Surface c = source.clone();
    if (c.geometry)
        translate_points(c.geometry->points, dx, dy);
    set_code(c, code, code);
    c.parent_id = std::move(parent_id);
    return c;
}

// Children of an element grouped by (family code, signature), each group with the new code it
// gets. All codes are drawn before any copy is added: groups of one family share a code, and
// each family gets one of its own, so two families never merge in the copy.
struct ChildGroup {
    QString family;
    Signature signature;
    std::vector<Surface> children;
    QString new_code;
};

std::vector<ChildGroup> group_children(const Project& project, const QString& parent_id)
{
    std::vector<ChildGroup> groups;
    for (const Surface& s : project.surfaces) {
        // Children without geometry have nothing to shift and are left out of the copies.
        if (s.parent_id != parent_id || !s.geometry)
            continue;
        const QString family = s.family_code();
        const Signature sig = s.signature();
        auto it = std::find_if(groups.begin(), groups.end(), [&](const ChildGroup& g) {
            return g.family == family && g.signature == sig;
        });
        if (it == groups.end())
            groups.push_back({family, sig, {s}, {}});
        else
            it->children.push_back(s);
    }
    // Maps each old family to its one new code. Two groups of the same family with different
    // signatures find the same entry, and so get the same code.
    QHash<QString, QString> code_of_family;
    for (ChildGroup& g : groups) {
        auto it = code_of_family.constFind(g.family);
        if (it == code_of_family.constEnd())
            it = code_of_family.insert(
                g.family, next_cecb_code(project, code_prefix(g.children.front().code),
                                         code_of_family.values()));
        g.new_code = *it;
    }
    return groups;
}

// Appends one shifted copy of each child of each group under `parent_id`, each checked by the
// geometry rule as it is added.
void add_child_copies(Project& project, const std::vector<ChildGroup>& groups, double dx,
                      double dy, const QString& parent_id, CopyResult& result)
{
    for (const ChildGroup& g : groups)
        for (const Surface& child : g.children) {
            Surface c = shifted_clone(child, dx, dy, g.new_code, parent_id);
            // The id is saved first because c is moved into the list on the next step but one.
            const QString id = c.id;
            result.added_opening |= c.kind == SurfaceKind::Ouverture;
            project.surfaces.push_back(std::move(c));
            result.child_copy_ids << id;
            // The first copy under a new code has no other member to compare with and keeps it. A
            // later copy that matches none of the members already added moves to a fresh code.
            ensure_unique_after_geometry_change(project, id);
        }
}

// None means there is no other member. Callers treat it like SameShape, since there is nobody to
// differ from; only OtherShapes makes an element leave.
enum class Members { None, SameShape, OtherShapes };

// How the element's shape compares with the other elements whose original_code is `family`.
Members compare_with_members(const Project& project, const Surface& element,
                             const QString& family)
{
    Members result = Members::None;
    for (const Surface& s : project.surfaces) {
        // Membership is read from original_code alone, so a head that carries the family only in
        // its code is not compared.
        if (s.id == element.id || s.original_code != family)
            continue;
        if (same_family_shape(element, s))
            return Members::SameShape;
        result = Members::OtherShapes;
    }
    return result;
}

QString plan_of(const Surface& s)
{
    return s.geometry ? s.geometry->source : QString();
}

// Entries in the point list can be empty, so the first one that holds a point is taken.
std::optional<Point> first_point(const Surface& s)
{
    if (!s.geometry)
        return std::nullopt;
    for (const auto& p : s.geometry->points)
        if (p)
            return p;
    return std::nullopt;
}

} // namespace

QString code_prefix(const QString& code)
{
    const qsizetype dash = code.indexOf(QLatin1Char('-'));
    return dash < 0 ? code : code.left(dash);
}

bool same_family_shape(const Surface& element, const Surface& sibling)
{
    // Only the first argument's rectangle flag selects this test; the sibling is measured by its
    // corners whatever its own flag says. Widths of 120 and 120.0004 match when the heights do
    // too.
    if (is_rectangle(element)) {
        const auto a = rectangle_size(element), b = rectangle_size(sibling);
        if (a && b)
            return std::abs(a->first - b->first) < 0.001
                && std::abs(a->second - b->second) < 0.001;
        // When just one of the two can be measured they differ. When neither can, the signatures
        // decide.
        if (a || b)
            return false;
    }
    // Two missing signatures compare equal, so two elements without geometry count as the same
    // shape.
    return signature_of(element) == signature_of(sibling);
}

// Call this once the new geometry is in the project, because it compares the stored shape. One
// matching member is enough for the element to stay.
bool ensure_unique_after_geometry_change(Project& project, const QString& element_id)
{
    const Surface* element = project.get_surface_by_id(element_id);
    if (!element)
        return false;
    if (!has_family(*element)) {
        // A family head without original_code whose copies carry its code: when its shape no
        // longer matches any of them it takes a fresh code; the copies keep the family.
        if (element->code.isEmpty()
            || compare_with_members(project, *element, element->code) != Members::OtherShapes)
            return false;
        const QString code = next_cecb_code(project, code_prefix(element->code));
        set_code(*project.get_surface_by_id(element_id), code, std::nullopt);
        return true;
    }
    // Without other members detaching would change nothing; with a match the element stays.
    if (compare_with_members(project, *element, *element->original_code) != Members::OtherShapes)
        return false;
    return detach_from_family(project, element_id);
}

bool detach_from_family(Project& project, const QString& element_id)
{
    const Surface* element = project.get_surface_by_id(element_id);
    if (!element || !has_family(*element))
        return false;
    // The count includes the element itself, so a result of 1 means it is alone and already
    // unique.
    int members = 0;
    for (const Surface& s : project.surfaces)
        members += s.original_code == element->original_code ? 1 : 0;
    if (members <= 1)
        return false;
    return force_detach_from_family(project, element_id);
}

bool force_detach_from_family(Project& project, const QString& element_id)
{
    const Surface* element = project.get_surface_by_id(element_id);
    if (!element || !has_family(*element))
        return false;
    // The prefix comes from the family code, not from the element's own code, so the fresh code
    // stays in the family's series.
    const QString code = next_cecb_code(project, code_prefix(*element->original_code));
    set_code(*project.get_surface_by_id(element_id), code, std::nullopt);
    return true;
}

// Must run before the edit is written, since it finds changes by comparing the stored element with
// the updated one; afterwards the two would be equal. Geometry is not compared here, as shape has
// its own rule.
bool ensure_unique_after_property_change(Project& project, const QString& element_id,
                                         const Surface& updated)
{
    const Surface* e = project.get_surface_by_id(element_id);
    if (!e || !has_family(*e))
        return false;
    const bool changed = e->u_value != updated.u_value || e->situation != updated.situation
        || e->b_factor != updated.b_factor || e->cecb_class != updated.cecb_class
        || e->description != updated.description || e->xml_type != updated.xml_type
        || e->orientation != updated.orientation || e->code != updated.code;
    // The forced variant is used so that even the only member of a family gets a fresh code.
    return changed && force_detach_from_family(project, element_id);
}

std::optional<CopyResult> duplicate_element(Project& project, const QString& element_id)
{
    const Surface* found = project.get_surface_by_id(element_id);
    if (!found)
        return std::nullopt;
    const Surface element = *found; // the list grows below
    bool has_children = false;
    for (const Surface& s : project.surfaces)
        has_children |= s.parent_id == element.id;

    // Beside the original, a tenth of its width apart, so neither hides the other.
    double dx = 0.0, dy = 0.0;
    // A width of 50 gives a shift of 50 + 5 = 55. dy stays 0, so the copy lands level with the
    // original.
    if (element.geometry)
        if (const auto b = point_bounds(element.geometry->points))
            dx = (b->max_x - b->min_x) + (b->max_x - b->min_x) / 10;

    CopyResult result;
    // With children the copy starts a family of its own; alone it joins the element's family.
    const QString code
        = has_children ? next_cecb_code(project, code_prefix(element.code)) : element.code;
    Surface copy = shifted_clone(element, dx, dy, code, element.parent_id);
    // Replaces the original_code set by shifted_clone, so that a copy without children joins the
    // family even when the element's code and family code differ.
    copy.original_code = has_children ? code : element.family_code();
    const QString copy_id = copy.id;
    result.added_opening = copy.kind == SurfaceKind::Ouverture;
    project.surfaces.push_back(std::move(copy));
    result.copy_ids << copy_id;

    if (has_children) {
        // Only direct children are collected; children of children are not copied.
        const std::vector<ChildGroup> groups = group_children(project, element.id);
        add_child_copies(project, groups, dx, dy, copy_id, result);
    }
    if (result.added_opening)
        update_openings_thermal_bridge(project, plan_of(element));
    return result;
}

std::optional<CopyResult> do_multiply(Project& project, const QString& element_id, int nx,
                                      double dx_m, int ny, double dy_m)
{
    // The product is widened to long long before multiplying so it cannot overflow int. One is
    // subtracted for the element itself: 100 by 100 makes 9999 copies and passes, while 101 by 100
    // makes 10099 and is refused.
    if (nx < 1 || ny < 1 || (long long)nx * ny - 1 > MAX_MULTIPLY_COPIES)
        return std::nullopt;
    Surface* target = project.get_surface_by_id(element_id);
    if (!target)
        return std::nullopt;
    const Plan* plan = project.plans.find(plan_of(*target));
    if (!plan)
        return std::nullopt;
    // Converts metres to plan pixels: 3 m at 0.02 m per pixel is 150 pixels.
    const double dx = dx_m / plan->scale_m_per_pixel, dy = dy_m / plan->scale_m_per_pixel;
    // A zero scale gives an infinite or NaN spacing and stops here. The offsets of the last column
    // and row are tested as well, since they are the largest. No check after this one refuses, so
    // a refusal leaves the project unchanged.
    if (!std::isfinite(dx) || !std::isfinite(dy)
        || !std::isfinite(dx * (nx - 1)) || !std::isfinite(dy * (ny - 1)))
        return std::nullopt;

    const QString family = target->family_code();
    // The element becomes an explicit member of its own family, so that it and its copies carry
    // the same original_code.
    if (!has_family(*target)) {
        target->original_code = family;
        if (target->geometry)
            target->geometry->label = family;
    }
    const Surface element = *target; // the list grows below

    CopyResult result;
    std::vector<Surface> copies;
    std::vector<std::pair<QString, Point>> shifts; // copy id -> shift of its children
    const std::optional<Point> origin = first_point(element);
    // Goes row by row and skips the element's own cell. A grid of 3 columns and 2 rows gives 5
    // copies, the first one shifted by one column.
    for (int iy = 0; iy < ny; ++iy)
        for (int ix = 0; ix < nx; ++ix) {
            if (ix == 0 && iy == 0)
                continue;
            Surface c = shifted_clone(element, ix * dx, iy * dy, family, element.parent_id);
            // Children follow the copy's first point; an element without points has none.
            const std::optional<Point> p = first_point(c);
            shifts.emplace_back(c.id, origin && p ? Point{p->x - origin->x, p->y - origin->y}
                                                  : Point{ix * dx, iy * dy});
            result.copy_ids << c.id;
            result.added_opening |= c.kind == SurfaceKind::Ouverture;
            copies.push_back(std::move(c));
        }
    for (Surface& c : copies)
        project.surfaces.push_back(std::move(c));

    // The groups are built once for the whole grid, so matching children under different copies
    // start from the same new code instead of one code per copy.
    const std::vector<ChildGroup> groups = group_children(project, element.id);
    if (!groups.empty())
        for (const auto& [copy_id, shift] : shifts)
            add_child_copies(project, groups, shift.x, shift.y, copy_id, result);

    if (result.added_opening)
        update_openings_thermal_bridge(project, plan->id);
    return result;
}

} // namespace veltrac
