/*
 * Turns the project's elements into the text rows of the inventory and a map from row text to
 * element ids. The builder indexes children by parent id, then build emits the SRE section, the
 * roof, facade and floor sections and last the thermal bridges. Elements that share a key form one
 * row, whose u and b values come from the first of them. All rows pass through add_row, which
 * fills the list and the map together. The builder holds pointers into the project, which must
 * stay unchanged while it is in use.
 */
#include "inventory_rows.h"

#include "export_xml.h"
#include "i18n.h"
#include "number_format.h"

#include <algorithm>
#include <cmath>

namespace veltrac {

namespace {

const QString BRIDGE_CLASS = QStringLiteral("ThermalBridgeLinear");
const QString SRE_CLASS = QStringLiteral("EnergyReferenceArea");

using SurfaceRefs = InventoryBuilder::SurfaceRefs;

bool has_class(const Surface& s, const QString& cls)
{
    return s.cecb_class && *s.cecb_class == cls;
}

int class_rank(const Surface& s)
{
    if (!s.cecb_class)
        return 99;
    static const QHash<QString, int> ranks = {
        {SRE_CLASS, -1},           {QStringLiteral("Roof"), 0},
        {QStringLiteral("Ceiling"), 1},       {QStringLiteral("WallExterior"), 2},
        {QStringLiteral("WallOther"), 3},     {QStringLiteral("FloorExterior"), 4},
        {QStringLiteral("FloorOther"), 5}};
    // Classes not in the table share 99 with elements that have no class, so they sort last, while
    // SRE zones at -1 come first.
    return ranks.value(*s.cecb_class, 99);
}

// Splits elements into families by a key, keeping the order in which each key first occurs.
template <class KeyFn>
std::vector<SurfaceRefs> split_families(const SurfaceRefs& surfaces, KeyFn key_of)
{
    std::vector<SurfaceRefs> families;
    // Maps each key to a position in families rather than to a pointer, because push_back may move
    // the vectors. Keys a, b, a give two families, the first with two elements. A family is
    // created with its first element, so front() can be called on each one.
    QHash<QString, std::size_t> index;
    for (const Surface* s : surfaces) {
        const QString key = key_of(*s);
        auto it = index.constFind(key);
        if (it == index.constEnd()) {
            index.insert(key, families.size());
            families.push_back({s});
        } else {
            families[*it].push_back(s);
        }
    }
    return families;
}

QStringList ids_of(const SurfaceRefs& surfaces)
{
    QStringList ids;
    ids.reserve(static_cast<qsizetype>(surfaces.size()));
    for (const Surface* s : surfaces)
        ids << s->id;
    return ids;
}

QString value_or_dash(const std::optional<double>& v)
{
    return v ? format_shortest(*v) : QStringLiteral("-");
}

// "u0.25 b1.0": the values a family row shows, "-" where unset.
QString u_b_text(const QString& u_letter, const Surface& s)
{
    return u_letter + value_or_dash(s.u_value) + QStringLiteral(" b") + value_or_dash(s.b_factor);
}

QString area_text(double area)
{
    return format_fixed(area, 1) + QStringLiteral(" m²");
}

bool is_pitched_roof_with_slope(const Surface& s)
{
    return s.kind == SurfaceKind::Toit && s.xml_type && *s.xml_type == QLatin1String("PitchedRoof")
        && s.roof_slope_deg.has_value();
}

} // namespace

QString family_kind_key(const Surface& surface)
{
    // The kind is part of the key, so elements with the same family code but different kinds do
    // not share a row.
    return surface.family_code() + QStringLiteral("__") + kind_value(surface.kind);
}

QStringList InventoryList::lines() const
{
    QStringList out;
    out.reserve(static_cast<qsizetype>(rows.size()));
    for (const auto& r : rows)
        out << r.text;
    return out;
}

const QStringList* InventoryList::elements_of(const QString& text) const
{
    // The returned pointer is good only until the row map changes or the list goes away.
    auto it = row_map.constFind(text);
    return it == row_map.constEnd() ? nullptr : &*it;
}

InventoryBuilder::InventoryBuilder(const Project& project, QString lang)
    : project_(project), lang_(std::move(lang))
{
    // Indexed once here so that finding the children of an element does not scan the project
    // again. Children keep project order.
    for (const Surface& s : project_.surfaces)
        if (s.parent_id)
            children_[*s.parent_id].push_back(&s);
}

const SurfaceRefs& InventoryBuilder::children_of(const Surface& surface) const
{
    static const SurfaceRefs none;
    auto it = children_.constFind(surface.id);
    return it == children_.constEnd() ? none : *it;
}

void InventoryBuilder::add_row(QString text, InventoryRowKind kind, QStringList ids)
{
    // Rows without ids, such as headings and totals, get no map entry. Inserting a text that is
    // already there replaces its ids, so of two rows that read the same the later one decides what
    // both stand for.
    if (!ids.isEmpty())
        list_.row_map.insert(text, ids);
    list_.rows.push_back({std::move(text), kind, std::move(ids)});
}

InventoryList InventoryBuilder::build()
{
    list_ = {};
    SurfaceRefs top_level;
    for (const Surface& s : project_.surfaces)
        if (!s.parent_id)
            top_level.push_back(&s);

    // A parent is a family of its own, so its child rows belong to it alone.
    SurfaceRefs listed;
    for (const Surface* s : top_level)
        if (!has_class(*s, BRIDGE_CLASS))
            listed.push_back(s);
    std::vector<SurfaceRefs> families = split_families(listed, [this](const Surface& s) {
        return children_.contains(s.id) ? s.id : family_kind_key(s);
    });
    // Sorts by class rank, then by orientation text, with an unset orientation first. The sort is
    // stable, so equal families keep project order. The order shows in the SRE rows; the other
    // sections regroup top_level on their own.
    std::stable_sort(families.begin(), families.end(), [](const SurfaceRefs& a, const SurfaceRefs& b) {
        const int ra = class_rank(*a.front()), rb = class_rank(*b.front());
        if (ra != rb)
            return ra < rb;
        const QString oa = a.front()->orientation ? orientation_value(*a.front()->orientation) : QString();
        const QString ob = b.front()->orientation ? orientation_value(*b.front()->orientation) : QString();
        return oa < ob;
    });

    bool has_other = false;
    bool has_sre = false;
    // An element without a class counts as other here, yet _group_surfaces_for_inventory puts it
    // in no section.
    for (const SurfaceRefs& f : families) {
        if (has_class(*f.front(), SRE_CLASS))
            has_sre = true;
        else
            has_other = true;
    }

    if (has_sre) {
        add_row(tr(lang_, QStringLiteral("sre_section")), InventoryRowKind::Heading);
        for (const SurfaceRefs& f : families)
            if (has_class(*f.front(), SRE_CLASS))
                _insert_surface_group(f);
        add_row(tr(lang_, QStringLiteral("sre_total"),
                   {{QStringLiteral("value"), _compute_total_sre(project_)}}),
                InventoryRowKind::Total);
    }

    if (has_other) {
        const Groups groups = _group_surfaces_for_inventory(top_level);
        // Sections without elements are skipped inside add_section, so no check is needed here.
        add_section(QStringLiteral("roofs_section"), groups.roofs, QStringLiteral("roofs_total"), {});
        for (std::size_t i = 0; i < ALL_ORIENTATIONS.size(); ++i)
            add_section(QStringLiteral("facades_section"), groups.facades[i],
                        QStringLiteral("facades_total"), short_orientation(ALL_ORIENTATIONS[i], lang_));
        add_section(QStringLiteral("floors_section"), groups.floors, QStringLiteral("floors_total"), {});
    }

    const bool has_bridges = add_thermal_bridges();
    // Based on elements, not on rows, so it can be true for elements that appear in no section.
    list_.has_elements = !families.empty() || has_bridges;
    return std::move(list_);
}

void InventoryBuilder::add_section(const QString& heading, const SurfaceRefs& group,
                                   const QString& total_key, const QString& orientation)
{
    if (group.empty())
        return;
    TrArgs args;
    if (!orientation.isEmpty())
        args.push_back({QStringLiteral("orientation"), orientation});
    add_row(QString(), InventoryRowKind::Blank);
    add_row(tr(lang_, heading, args), InventoryRowKind::Heading);
    // Here a parent shares its family with the other elements of its code.
    for (const SurfaceRefs& f : split_families(group, family_kind_key))
        _insert_surface_group(f);
    // The total adds the effective area of each element in the section, while a family row shows
    // the area of its first element only.
    double total = 0.0;
    for (const Surface* s : group)
        total += s->area_effective();
    args.push_back({QStringLiteral("value"), total});
    add_row(tr(lang_, total_key, args), InventoryRowKind::Total);
}

bool InventoryBuilder::add_thermal_bridges()
{
    SurfaceRefs bridges;
    // Goes through all elements instead of the top level, so a bridge that has a parent is listed
    // here too.
    for (const Surface& s : project_.surfaces)
        if (has_class(s, BRIDGE_CLASS))
            bridges.push_back(&s);
    if (bridges.empty())
        return false;
    add_row(QString(), InventoryRowKind::Blank);
    add_row(tr(lang_, QStringLiteral("thermal_bridges_section")), InventoryRowKind::Heading);
    for (const SurfaceRefs& f : split_families(bridges, [](const Surface& s) { return s.family_code(); })) {
        const Surface& ref = *f.front();
        // For bridges area_gross is summed and printed as a length in metres; unlike a family row,
        // this covers the whole family.
        double length = 0.0;
        for (const Surface* s : f)
            length += s->area_gross;
        add_row(QString::number(f.size()) + QLatin1Char('x') + ref.family_code() + QStringLiteral(" | ")
                    + u_b_text(QStringLiteral("ψ"), ref) + QStringLiteral(" | ")
                    + format_fixed(length, 1) + QStringLiteral(" m"),
                InventoryRowKind::Bridge, ids_of(f));
    }
    return true;
}

InventoryBuilder::Groups InventoryBuilder::_group_surfaces_for_inventory(const SurfaceRefs& surfaces)
{
    Groups g;
    for (const Surface* s : surfaces) {
        const bool opening = s->kind == SurfaceKind::Ouverture;
        if ((s->parent_id && !opening) || !s->cecb_class || *s->cecb_class == BRIDGE_CLASS)
            continue;
        // Openings are placed by orientation before their class is looked at: horizontal ones join
        // the roofs, the others the facade they face. An opening without orientation falls through
        // to the class rules below.
        if (opening && s->orientation) {
            if (*s->orientation == Orientation::Horizontal)
                g.roofs.push_back(s);
            else
                g.facades[static_cast<std::size_t>(*s->orientation)].push_back(s);
            continue;
        }
        // Facades are indexed by the numeric value of the orientation, and build labels slot i
        // with ALL_ORIENTATIONS[i], so the enum and that array must keep the same order. A wall
        // without orientation joins no facade.
        const QString& cls = *s->cecb_class;
        if (cls == QLatin1String("Roof") || cls == QLatin1String("Ceiling"))
            g.roofs.push_back(s);
        else if (cls == QLatin1String("FloorExterior") || cls == QLatin1String("FloorOther"))
            g.floors.push_back(s);
        else if ((cls == QLatin1String("WallExterior") || cls == QLatin1String("WallOther"))
                 && s->orientation)
            g.facades[static_cast<std::size_t>(*s->orientation)].push_back(s);
    }
    return g;
}

void InventoryBuilder::_insert_surface_group(const SurfaceRefs& family)
{
    const Surface& ref = *family.front();
    const double gross = ref.area_gross;
    const SurfaceRefs& children = children_of(ref);
    double children_area = 0.0;
    for (const Surface* c : children)
        children_area += c->area_gross;
    // The slope is capped as in area_effective, so a vertical "roof" never divides by zero.
    const double net = (is_pitched_roof_with_slope(ref) ? ref.area_effective() : gross) - children_area;
    // Net area appears only when it differs from gross by more than 0.01. A wall of 20 with
    // children of 3.5 in total has a net of 16.5 and reads "20.0(16.5) m²"; without children it
    // reads "20.0 m²". For a pitched roof with a slope the net starts from the effective area, so
    // both values can appear even without children.
    const QString area = std::abs(net - gross) > 0.01
        ? format_fixed(gross, 1) + QLatin1Char('(') + format_fixed(net, 1) + QStringLiteral(") m²")
        : area_text(gross);
    const QString orientation = short_orientation(ref.orientation, lang_);
    add_row(QString::number(family.size()) + QLatin1Char('x') + ref.family_code() + QStringLiteral(" | ")
                + orientation + format_slope(ref) + QStringLiteral(" | ")
                + u_b_text(QStringLiteral("u"), ref) + QStringLiteral(" | ") + area,
            InventoryRowKind::Family, ids_of(family));

    // The children are those of the first element of the family, and each child row shows the
    // parent's orientation and the effective area of its own first child. The last family gets the
    // closing branch sign, so a single one reads "   └ ".
    const std::vector<SurfaceRefs> child_families = split_families(children, family_kind_key);
    for (std::size_t i = 0; i < child_families.size(); ++i) {
        const SurfaceRefs& cf = child_families[i];
        const Surface& first = *cf.front();
        const QString branch = i + 1 < child_families.size() ? QStringLiteral("   ├ ")
                                                              : QStringLiteral("   └ ");
        add_row(branch + QString::number(cf.size()) + QLatin1Char('x') + first.family_code()
                    + QStringLiteral(" | ") + orientation + QStringLiteral(" | ")
                    + u_b_text(QStringLiteral("u"), first) + QStringLiteral(" | ")
                    + area_text(first.area_effective()),
                InventoryRowKind::Child, ids_of(cf));
    }
}

double InventoryBuilder::_compute_total_sre(const Project& project)
{
    return energy_reference_area(project);
}

QString InventoryBuilder::format_slope(const Surface& surface)
{
    if (!is_pitched_roof_with_slope(surface))
        return {};
    const double slope = *surface.roof_slope_deg;
    // Whole slopes print without decimals, so 30.0 gives " | 30°". The finite check comes first
    // because infinity equals its own floor, and the 1e15 limit keeps the value within the range
    // of long long for the cast below.
    const bool whole = std::isfinite(slope) && std::floor(slope) == slope && std::abs(slope) < 1e15;
    const QString text = whole ? QString::number(static_cast<long long>(slope)) : format_shortest(slope);
    return QStringLiteral(" | ") + text + QStringLiteral("°");
}

InventoryList build_inventory(const Project& project, const QString& lang)
{
    // The temporary builder lives until the end of this statement, and the list is moved out of
    // it, so nothing returned refers to the builder.
    return InventoryBuilder(project, lang).build();
}

QString inventory_text(const Project& project, const QString& lang)
{
    QString out;
    // Each row ends with a line break, the last one included, and a blank row becomes an empty
    // line.
    for (const InventoryRow& row : build_inventory(project, lang).rows)
        out += row.text + QLatin1Char('\n');
    return out;
}

} // namespace veltrac
