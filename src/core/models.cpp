/*
 * Looks up project elements by id and computes values from their plain records. Enumerators turn
 * into stored or display text by position, so the tables here and the enums share one order.
 * Geometry works over point lists that may contain gaps, and Surface derives its slope-corrected
 * area, its copies and its comparison key. PlanMap and Project search their vectors linearly and
 * hand out pointers into them, which hold only until the vector changes.
 */
#include "models.h"

#include "number_format.h"

#include <QUuid>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace veltrac {

namespace {

// Indexed by the SurfaceKind value, so the order must follow the enum. The texts are also the
// stored form: after renaming one, kind_from_value returns no value for the old text.
constexpr std::array<const char*, 6> KIND_VALUES = {"Mur", "Toit", "Plancher", "Ouverture",
                                                    "SRE", "Pont thermique"};
constexpr std::array<const char*, 9> ORIENTATION_VALUES = {
    "North", "NorthEast", "East", "SouthEast", "South", "SouthWest", "West", "NorthWest",
    "Horizontal"};

const OrientationTable& table_for(const std::array<OrientationTable, 3>& tables,
                                  const QString& lang)
{
    for (const auto& t : tables)
        if (t.lang == lang)
            return t;
    // The French table must stay first in both arrays, since an unknown language lands here.
    return tables[0];
}

} // namespace

const std::array<OrientationTable, 3> ORIENTATION_LABELS = {{
    {QStringLiteral("fr"), {"Nord", "Nord-Est", "Est", "Sud-Est", "Sud", "Sud-Ouest", "Ouest",
                            "Nord-Ouest", "Horizontale"}},
    {QStringLiteral("de"), {"Nord", "Nordost", "Ost", "Südost", "Süd", "Südwest", "West",
                            "Nordwest", "Horizontal"}},
    {QStringLiteral("it"), {"Nord", "Nord-Est", "Est", "Sud-Est", "Sud", "Sud-Ovest", "Ovest",
                            "Nord-Ovest", "Orizzontale"}},
}};

const std::array<OrientationTable, 3> ORIENTATION_ABBREV = {{
    {QStringLiteral("fr"), {"N", "NE", "E", "SE", "S", "SO", "O", "NO", "H"}},
    {QStringLiteral("de"), {"N", "NO", "O", "SO", "S", "SW", "W", "NW", "H"}},
    {QStringLiteral("it"), {"N", "NE", "E", "SE", "S", "SO", "O", "NO", "H"}},
}};

QString kind_value(SurfaceKind kind)
{
    return QString::fromUtf8(KIND_VALUES[static_cast<std::size_t>(kind)]);
}

std::optional<SurfaceKind> kind_from_value(const QString& value)
{
    for (std::size_t i = 0; i < KIND_VALUES.size(); ++i)
        if (value == QLatin1String(KIND_VALUES[i]))
            return static_cast<SurfaceKind>(i);
    return std::nullopt;
}

QString orientation_value(Orientation orientation)
{
    return QString::fromLatin1(ORIENTATION_VALUES[static_cast<std::size_t>(orientation)]);
}

std::optional<Orientation> orientation_from_value(const QString& value)
{
    for (std::size_t i = 0; i < ORIENTATION_VALUES.size(); ++i)
        if (value == QLatin1String(ORIENTATION_VALUES[i]))
            return static_cast<Orientation>(i);
    return std::nullopt;
}

QString orientation_label(Orientation orientation, const QString& lang)
{
    return QString::fromUtf8(
        table_for(ORIENTATION_LABELS, lang).texts[static_cast<std::size_t>(orientation)]);
}

QString short_orientation(std::optional<Orientation> orientation, const QString& lang)
{
    if (!orientation)
        return QStringLiteral("--");
    return QString::fromUtf8(
        table_for(ORIENTATION_ABBREV, lang).texts[static_cast<std::size_t>(*orientation)]);
}

QString new_uuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

std::vector<Point> Geometry::solid_points() const
{
    std::vector<Point> out;
    out.reserve(points.size());
    for (const auto& p : points)
        if (p)
            out.push_back(*p);
    return out;
}

// Mean of the vertices, not the centroid of the area, so closely spaced vertices pull it: (0,0),
// (1,0), (4,0), (4,3), (0,3) give (1.8, 1.2), while the bounding box centre is (2, 1.5). Gaps
// count neither in the sums nor in n.
Point Geometry::get_centroid() const
{
    double sx = 0, sy = 0;
    std::size_t n = 0;
    for (const auto& p : points) {
        if (!p)
            continue;
        sx += p->x;
        sy += p->y;
        ++n;
    }
    // An empty or gap-only list gives the origin instead of dividing zero by zero.
    if (n == 0)
        return {};
    return {sx / double(n), sy / double(n)};
}

Point Geometry::get_bounding_box_center() const
{
    const auto pts = solid_points();
    if (pts.empty())
        return {};
    auto [minx, maxx] = std::minmax_element(pts.begin(), pts.end(),
                                            [](auto& a, auto& b) { return a.x < b.x; });
    auto [miny, maxy] = std::minmax_element(pts.begin(), pts.end(),
                                            [](auto& a, auto& b) { return a.y < b.y; });
    return {(minx->x + maxx->x) / 2.0, (miny->y + maxy->y) / 2.0};
}

Point Geometry::get_top_left() const
{
    Point tl{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    for (const auto& p : points) {
        if (!p)
            continue;
        tl.x = std::min(tl.x, p->x);
        tl.y = std::min(tl.y, p->y);
    }
    return tl;
}

double Surface::area_effective() const
{
    if (xml_type && *xml_type == QLatin1String("PitchedRoof") && roof_slope_deg
        && *roof_slope_deg > 0) {
        // The gross area is divided by the cosine of the slope: 100 at 60 degrees gives 200. The
        // cap at 89 keeps the divisor away from zero, and from negative values past 90, so the
        // factor stops at about 57.3.
        const double slope = std::min(*roof_slope_deg, 89.0);
        return area_gross / std::cos(slope * std::numbers::pi / 180.0);
    }
    return area_gross;
}

Surface Surface::clone() const
{
    Surface c;
    // Default construction has already drawn a new id; it is set aside because the assignment
    // below overwrites it with the source's.
    const QString fresh = c.id;
    c = *this;
    c.id = fresh;
    // These handles name the source's canvas items, so the copy must not keep them. The geometry
    // was copied by value, which leaves the source's own handles intact.
    if (c.geometry) {
        c.geometry->canvas_id.clear();
        c.geometry->label_id.reset();
    }
    c.is_locked = false;
    c.is_background = false;
    c._overlay_ids.clear();
    return c;
}

// Leaves out the id, kind, codes, parent, plan and display flags, so elements of different kinds
// or on different plans can compare equal. Coordinates and area are rounded to 6 decimals, making
// 1.0000001 and 1.0 the same, while the other numbers are copied unrounded.
Signature Surface::signature() const
{
    Signature s;
    if (geometry) {
        s.points.reserve(geometry->points.size());
        // A gap stays as an empty entry, otherwise two separate runs would equal one joined run.
        for (const auto& p : geometry->points) {
            if (p)
                s.points.emplace_back(std::make_pair(round_decimals(p->x, 6), round_decimals(p->y, 6)));
            else
                s.points.emplace_back(std::nullopt);
        }
        s.is_rectangle = geometry->is_rectangle;
    }
    s.area_gross = round_decimals(area_gross, 6);
    s.u_value = u_value;
    s.b_factor = b_factor;
    s.temperature_next_room = temperature_next_room;
    s.orientation = orientation;
    s.situation = situation;
    s.cecb_class = cecb_class;
    s.xml_type = xml_type;
    s.frame_fraction = frame_fraction;
    s.ff_params = ff_params;
    std::stable_sort(s.ff_params.begin(), s.ff_params.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    s.roof_slope_deg = roof_slope_deg;
    s.description = description;
    return s;
}

QString Surface::family_code() const
{
    if (original_code && !original_code->isEmpty())
        return *original_code;
    return code;
}

Plan::Plan(QString name_, std::optional<QString> filepath_)
    : name(std::move(name_)), filepath(std::move(filepath_))
{
    // Tests only whether a path was given, so an empty path also yields 0.05.
    scale_m_per_pixel = filepath ? 0.05 : 0.01;
}

Plan* PlanMap::find(const QString& id)
{
    for (auto& p : plans_)
        if (p.id == id)
            return &p;
    return nullptr;
}

const Plan* PlanMap::find(const QString& id) const
{
    return const_cast<PlanMap*>(this)->find(id);
}

Plan& PlanMap::insert(Plan plan)
{
    // Replacement keeps the plan's position and address; appending may reallocate and invalidate
    // pointers from earlier find calls.
    if (Plan* existing = find(plan.id)) {
        *existing = std::move(plan);
        return *existing;
    }
    plans_.push_back(std::move(plan));
    return plans_.back();
}

bool PlanMap::erase(const QString& id)
{
    auto it = std::find_if(plans_.begin(), plans_.end(), [&](auto& p) { return p.id == id; });
    if (it == plans_.end())
        return false;
    plans_.erase(it);
    return true;
}

QStringList PlanMap::ids() const
{
    QStringList out;
    for (const auto& p : plans_)
        out << p.id;
    return out;
}

// Plans are moved out one by one, and taken guards against matching a slot already emptied.
// Unknown and repeated ids are passed over: plans A, B, C with first = C, X, C become C, A, B.
void PlanMap::reorder(const QStringList& first)
{
    std::vector<Plan> out;
    out.reserve(plans_.size());
    std::vector<bool> taken(plans_.size(), false);
    for (const QString& id : first) {
        for (std::size_t i = 0; i < plans_.size(); ++i) {
            if (!taken[i] && plans_[i].id == id) {
                taken[i] = true;
                out.push_back(std::move(plans_[i]));
                break;
            }
        }
    }
    for (std::size_t i = 0; i < plans_.size(); ++i)
        if (!taken[i])
            out.push_back(std::move(plans_[i]));
    plans_ = std::move(out);
}

Surface* Project::get_surface_by_id(const QString& surface_id)
{
    for (auto& s : surfaces)
        if (s.id == surface_id)
            return &s;
    return nullptr;
}

const Surface* Project::get_surface_by_id(const QString& surface_id) const
{
    return const_cast<Project*>(this)->get_surface_by_id(surface_id);
}

bool Project::remove_surface(const QString& surface_id)
{
    auto it = std::find_if(surfaces.begin(), surfaces.end(),
                           [&](auto& s) { return s.id == surface_id; });
    if (it == surfaces.end())
        return false;
    // surface_id may refer to the id inside the element being removed, because it is not read
    // after this erase.
    surfaces.erase(it);
    return true;
}

} // namespace veltrac
