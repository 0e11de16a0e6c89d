#include "plausibility.h"

#include "export_xml.h"
#include "geometry.h"
#include "number_format.h"
#include "openings_bridge.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>

namespace veltrac {

namespace {

const QString TREMIE = QStringLiteral("Trémie");

// Where the CECB export writes an element; the surface sections follow the export's selection.
enum class Section { None, RoofsAndCeilings, Walls, Floors, Openings, ThermalBridges };
constexpr std::size_t SECTION_COUNT = 6;

Section section_of(const Surface& s)
{
    if (s.kind == SurfaceKind::PontThermique)
        return Section::ThermalBridges;
    if (s.kind == SurfaceKind::Ouverture)
        return Section::Openings;
    if (s.kind == SurfaceKind::SRE || (s.xml_type && *s.xml_type == TREMIE) || !s.cecb_class)
        return Section::None;
    const QString& c = *s.cecb_class;
    if (c == u"Roof" || c == u"Ceiling")
        return Section::RoofsAndCeilings;
    if (c == u"WallExterior" || c == u"WallOther")
        return Section::Walls;
    if (c == u"FloorExterior" || c == u"FloorOther")
        return Section::Floors;
    return Section::None;
}

bool is_surface_section(Section section)
{
    return section == Section::RoofsAndCeilings || section == Section::Walls
        || section == Section::Floors;
}

bool has_class(const Surface& s, std::initializer_list<const char16_t*> classes)
{
    if (!s.cecb_class)
        return false;
    for (const char16_t* c : classes)
        if (*s.cecb_class == QStringView(c))
            return true;
    return false;
}

// The schema counts characters (code points), not UTF-16 units.
qsizetype char_count(const QString& text)
{
    return text.toUcs4().size();
}

// Unset values are equal, and so are two non-numbers: a family is not called inconsistent for a
// value that is already reported as invalid.
bool same(const std::optional<double>& a, const std::optional<double>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    return *a == *b || (std::isnan(*a) && std::isnan(*b));
}

// Whether a member would be written differently from the family's reference, which alone
// speaks for the family in the import file.
bool differs_from_reference(const Surface& ref, const Surface& m, Section section)
{
    if (m.kind != ref.kind || m.cecb_class != ref.cecb_class || m.xml_type != ref.xml_type
        || m.orientation != ref.orientation || !same(m.u_value, ref.u_value)
        || !same(m.b_factor, ref.b_factor)
        || !same(m.temperature_next_room, ref.temperature_next_room)
        || m.description.trimmed() != ref.description.trimmed())
        return true;
    // Openings and bridges are written with the reference's own size, times the quantity.
    if (section == Section::Openings)
        return !same(m.frame_fraction, ref.frame_fraction)
            || !same(round_half_even(m.area_gross, 2), round_half_even(ref.area_gross, 2));
    if (section == Section::ThermalBridges)
        return !same(round_half_even(m.area_gross, 1), round_half_even(ref.area_gross, 1));
    return false;
}

// Collects problems, each once: a repeated message (the members of one family share a code)
// adds its elements to the first one.
class ProblemList {
public:
    void add(const QString& key, TrArgs args, const QString& element_id = {})
    {
        const QString identity = key + QChar(0) + tr(QStringLiteral("fr"), key, args);
        if (auto it = index_.constFind(identity); it != index_.constEnd()) {
            QStringList& ids = problems_[*it].element_ids;
            if (!element_id.isEmpty() && !ids.contains(element_id))
                ids << element_id;
            return;
        }
        index_.insert(identity, problems_.size());
        PlausibilityProblem p{key, std::move(args), {}, {}};
        if (!element_id.isEmpty())
            p.element_ids << element_id;
        problems_.push_back(std::move(p));
    }
    void add(PlausibilityProblem problem) { problems_.push_back(std::move(problem)); }
    std::vector<PlausibilityProblem> take() { return std::move(problems_); }

private:
    std::vector<PlausibilityProblem> problems_;
    QHash<QString, std::size_t> index_;
};

TrArgs code_arg(const QString& code)
{
    return {{QStringLiteral("code"), code}};
}

bool is_closed_outline(const Surface& s)
{
    return s.geometry && s.geometry->type != QLatin1String("polyline");
}

bool child_leaves_parent(const Surface& child, const Surface& parent)
{
    if (!is_closed_outline(child) || !is_closed_outline(parent)
        || child.geometry->source != parent.geometry->source)
        return false;
    const auto box = point_bounds(parent.geometry->points);
    if (!box)
        return false;
    // Exact up to the rounding of the points themselves: a child snapped to its parent's edge
    // lies on it.
    const double extent = std::max({box->max_x - box->min_x, box->max_y - box->min_y, 1.0});
    return !outline_within(child.geometry->points, parent.geometry->points, extent * 1e-9);
}

void check_element(ProblemList& out, const Project& project, const Surface& s)
{
    const Section section = section_of(s);
    const bool tremie = s.xml_type && *s.xml_type == TREMIE;
    const TrArgs code = code_arg(s.code);
    auto add = [&](const char* key, TrArgs args) {
        out.add(QString::fromLatin1(key), std::move(args), s.id);
    };

    if (!(s.area_gross > 0.0) || !std::isfinite(s.area_gross))
        add("val_surface_zero", code);
    if ((!s.cecb_class || s.cecb_class->isEmpty()) && !tremie)
        add("val_missing_cecb", code);
    // A child is deducted from its parent in full: one that reaches outside it is misplaced.
    if (const Surface* parent = s.parent_id ? project.get_surface_by_id(*s.parent_id) : nullptr;
        parent && child_leaves_parent(s, *parent))
        add("val_child_outside_parent",
            {{QStringLiteral("code"), s.code}, {QStringLiteral("parent"), parent->code}});
    if (section == Section::None)
        return;

    // ψ of a bridge may be zero or negative; a U-value must be a positive number.
    const bool u_ok = s.u_value && std::isfinite(*s.u_value)
        && (section == Section::ThermalBridges || *s.u_value > 0.0);
    if (!u_ok)
        add("val_invalid_u", code);

    // The schema requires an orientation for roofs, exterior walls and every opening, and
    // knows no Horizontal for walls.
    if (!s.orientation
        && (section == Section::Openings || has_class(s, {u"Roof", u"WallExterior"})))
        add("val_missing_orientation", code);
    if (section == Section::Walls && s.orientation == Orientation::Horizontal)
        add("val_orientation_not_allowed", code);

    if (is_surface_section(section)) {
        if (s.xml_type == QStringLiteral("TowardsHeated") && !s.temperature_next_room)
            add("val_missing_temp", code);
        if (s.temperature_next_room && has_class(s, {u"Roof", u"WallExterior", u"FloorExterior"}))
            add("val_temp_not_allowed", code);
        // The export writes 1.0 for an unset or zero b-factor.
        if (s.b_factor && *s.b_factor != 0.0
            && !(*s.b_factor >= MIN_B_FACTOR && *s.b_factor <= MAX_B_FACTOR))
            add("val_b_factor_range",
                {{QStringLiteral("code"), s.code},
                 {QStringLiteral("value"), format_shortest(*s.b_factor)}});
    }

    // Codes as the file writes them: the family key, and for an opening its parent's key.
    const QString key = s.family_code();
    if (char_count(key) > MAX_EXPERT_CODE_LENGTH)
        add("val_code_too_long", code_arg(key));
    if (section == Section::Openings && s.parent_id)
        if (const Surface* parent = project.get_surface_by_id(*s.parent_id))
            if (char_count(parent->family_code()) > MAX_EXPERT_CODE_LENGTH)
                add("val_code_too_long", code_arg(parent->family_code()));
    if (char_count(default_description(s)) > MAX_DESCRIPTION_LENGTH)
        add("val_description_too_long", code);
}

void check_families(ProblemList& out, const Project& project)
{
    // Families per export section: a wall and a roof that share a code are written apart.
    std::array<std::vector<const Surface*>, SECTION_COUNT> sections;
    for (const Surface& s : project.surfaces)
        if (const Section section = section_of(s); section != Section::None)
            sections[std::size_t(section)].push_back(&s);
    std::vector<std::pair<std::size_t, PlausibilityProblem>> found; // first member index, problem
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const auto section = Section(i);
        for (const SurfaceFamily& family : group_by_family(sections[i])) {
            const Surface& ref = *family.members.front();
            bool inconsistent = false;
            for (const Surface* m : family.members)
                inconsistent = inconsistent || differs_from_reference(ref, *m, section);
            if (!inconsistent)
                continue;
            PlausibilityProblem p{QStringLiteral("val_family_inconsistent"),
                                  {{QStringLiteral("family"), family.key}}, {}, {}};
            for (const Surface* m : family.members)
                p.element_ids << m->id;
            found.push_back({std::size_t(&ref - project.surfaces.data()), std::move(p)});
        }
    }
    // In the order the families first occur in the project, whatever their section.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [index, problem] : found)
        out.add(std::move(problem));
}

} // namespace

bool scale_looks_calibrated(const Plan& plan)
{
    // A drawing placed with its units has the scale they give, which may equal a default.
    if (plan.dxf_placement && plan.dxf_placement->metres_per_unit > 0
        && plan.scale_m_per_pixel == plan.dxf_placement->metres_per_unit)
        return true;
    return plan.scale_m_per_pixel != DEFAULT_SCALE_BLANK
        && plan.scale_m_per_pixel != DEFAULT_SCALE_WITH_FILE;
}

QString PlausibilityProblem::text(const QString& lang) const
{
    TrArgs shown = args;
    for (auto& [name, value] : shown)
        if ((name == u"code" || name == u"family" || name == u"parent")
            && value.toString().isEmpty())
            value = tr(lang, QStringLiteral("no_code"));
    return tr(lang, key, shown);
}

std::vector<PlausibilityProblem> check_plausibility(const Project& project,
                                                    const PlanCalibrated& is_calibrated)
{
    ProblemList out;
    if (char_count(project.name) > MAX_PROJECT_NAME_LENGTH)
        out.add(QStringLiteral("val_project_name_too_long"),
                {{QStringLiteral("name"), project.name}});

    // Sheets measured with a default scale. The openings bridge is left out: it lies on whichever
    // sheet last rebuilt it, and its length comes from the openings' own sheets.
    for (const Plan& plan : project.plans) {
        if (is_calibrated(plan))
            continue;
        PlausibilityProblem p{QStringLiteral("val_uncalibrated_plan"), {}, {}, plan.id};
        for (const Surface& s : project.surfaces)
            if (s.geometry && s.geometry->source == plan.id && !is_openings_bridge(s))
                p.element_ids << s.id;
        if (p.element_ids.isEmpty())
            continue;
        p.args = {{QStringLiteral("plan"), plan.name},
                  {QStringLiteral("count"), int(p.element_ids.size())}};
        out.add(std::move(p));
    }

    for (const Surface& s : project.surfaces)
        check_element(out, project, s);
    check_families(out, project);
    return out.take();
}

QStringList plausibility_lines(const std::vector<PlausibilityProblem>& problems,
                               const QString& lang)
{
    QStringList lines;
    lines.reserve(qsizetype(problems.size()));
    for (const PlausibilityProblem& p : problems)
        lines << p.text(lang);
    return lines;
}

} // namespace veltrac
