/*
 * Turns a project's surfaces into the CECB import document: an XmlElement tree is filled section
 * by section, serialised by prettify and only then written to disk. Surfaces pass a filter, are
 * grouped by family code, and each family becomes one item whose descriptive values come from its
 * first member. Families and children maps hold plain pointers into project.surfaces, so that list
 * must stay alive and unchanged while they are in use. Openings are the one section that can fail,
 * and a failure discards the whole tree.
 */
#include "export_xml.h"

#include "i18n.h"
#include "json_util.h"
#include "number_format.h"

#include <QDir>
#include <QFileInfo>
#include <QXmlStreamWriter>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace veltrac {

namespace {

// Compared exactly, accent and capital included, so it must stay identical to the xml type stored
// on the surfaces.
const QString TREMIE = QStringLiteral("Trémie");

// Goes by the xml type alone, whatever the kind: a trémie may be an SRE cut-out (sre_totals) or a
// hole in a wall or floor (surface_family_areas). An unset type is not a trémie.
bool is_tremie(const Surface& s)
{
    return s.xml_type && *s.xml_type == TREMIE;
}

// Floor and ceiling classes are absent, so their items get no Orientation even when the surface
// has one. Openings do not consult this set; export_openings writes any orientation that is set.
const QSet<QString>& orientation_classes()
{
    static const QSet<QString> classes = {
        QStringLiteral("Door"), QStringLiteral("Roof"), QStringLiteral("Window"),
        QStringLiteral("WallOther"), QStringLiteral("WallExterior"),
        QStringLiteral("TowardsHeated"), QStringLiteral("DoorTowardsAttachedRoom"),
        QStringLiteral("WindowTowardsAttachedRoom")};
    return classes;
}

// Keeps the project's order, which later decides the member that becomes a family's reference. The
// pointers are invalid once project.surfaces grows or is reordered.
std::vector<const Surface*> select(const Project& project, auto&& keep)
{
    std::vector<const Surface*> out;
    for (const Surface& s : project.surfaces)
        if (keep(s))
            out.push_back(&s);
    return out;
}

// The investment data of the element's catalogue row by class; nothing without a row.
void add_investment(XmlElement& item, const Surface& ref, int default_costs, int default_life,
                    const char* default_preservation)
{
    // Two levels of fallback: without a row none of the four elements is written, while a row with
    // a gap takes the caller's default for that field. A wall whose row has no life span gets 40,
    // an opening 30.
    const CecbRow* row = catalogue_row_by_class(ref);
    if (!row)
        return;
    add_text(item, QStringLiteral("InvestmentCosts"), row->investment_costs.value_or(default_costs));
    add_text(item, QStringLiteral("CostsCalculationBase"),
             row->costs_calculation_base.value_or(QStringLiteral("PerSquareMeter")));
    add_text(item, QStringLiteral("LifeSpan"), row->life_span.value_or(default_life));
    add_text(item, QStringLiteral("ValuePreservation"),
             row->value_preservation.value_or(QString::fromUtf8(default_preservation)));
}

// An unset value has no number to write; the element stays (the schema expects it) but empty,
// so the import tool reports it instead of reading an invented value.
void add_optional(XmlElement& item, const QString& tag, const std::optional<double>& value)
{
    // NaN is only a carrier here: plain_real_text turns any non-finite number into an empty text,
    // so a stored infinity also ends as an empty element.
    add_text(item, tag, value.value_or(std::nan("")));
}

// Characters XML cannot hold (C0 controls of a pasted text) are dropped by the writer.
void write_element(QXmlStreamWriter& w, const XmlElement& e)
{
    // writeEmptyElement still accepts attributes until something else is written, and it opens no
    // level, so this branch must return before writeEndElement.
    if (e.children.empty() && e.text.isEmpty()) {
        w.writeEmptyElement(e.name);
        for (const auto& [name, value] : e.attributes)
            w.writeAttribute(name, value);
        return;
    }
    w.writeStartElement(e.name);
    for (const auto& [name, value] : e.attributes)
        w.writeAttribute(name, value);
    // Children take precedence: a text set on an element that also has children would be lost
    // without notice.
    if (e.children.empty())
        w.writeCharacters(e.text);
    for (const XmlElement& c : e.children)
        write_element(w, c);
    w.writeEndElement();
}

} // namespace

// The reference points into the children vector, so a further add_child on the same parent may
// reallocate it and leave the reference dangling. Callers therefore finish one child completely
// before adding its next sibling.
XmlElement& XmlElement::add_child(const QString& child_name)
{
    children.push_back(XmlElement{child_name, {}, {}, {}});
    return children.back();
}

// A linear search; the pointer is subject to the same limit as add_child's reference and dies when
// this element gains another child.
const XmlElement* XmlElement::child(const QString& child_name) const
{
    for (const XmlElement& c : children)
        if (c.name == child_name)
            return &c;
    return nullptr;
}

QString plain_int_text(qint64 value)
{
    return QString::number(value);
}

// Independent of the system locale: std::to_chars writes a point as separator and no digit
// grouping.
QString plain_real_text(double value)
{
    if (!std::isfinite(value))
        return {};
    // The largest double has 309 digits before the point and the tiniest ones need roughly 330
    // characters in fixed form, so 400 bytes suffice and res.ec needs no check.
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    QString s = QString::fromLatin1(buf, res.ptr - buf);
    // Whole values come out of to_chars without a point: 10.0 gives "10" and becomes "10.0" here.
    if (!s.contains(QLatin1Char('.')))
        s += QStringLiteral(".0");
    return s;
}

double round_half_even(double value, int decimals)
{
    const double r = round_decimals(value, decimals);
    // A small negative such as -0.001 rounds to -0.0 at two decimals. That compares equal to 0.0,
    // so the positive zero replaces it and the sign does not reach the file.
    return r == 0.0 ? 0.0 : r; // no "-0.0"
}

void add_text(XmlElement& parent, const QString& tag, const QString& value)
{
    parent.add_child(tag).text = value;
}

void add_text(XmlElement& parent, const QString& tag, qint64 value)
{
    add_text(parent, tag, plain_int_text(value));
}

// Without this overload a plain int such as 1950 would convert equally well to qint64 and to
// double, and the call would be ambiguous.
void add_text(XmlElement& parent, const QString& tag, int value)
{
    add_text(parent, tag, plain_int_text(value));
}

// The argument's type decides the form in the file: 10.0 is written "10.0", whereas 10 would pick
// the int overload and give "10".
void add_text(XmlElement& parent, const QString& tag, double value)
{
    add_text(parent, tag, plain_real_text(value));
}

void add_text(XmlElement& parent, const QString& tag, const char* value)
{
    add_text(parent, tag, QString::fromUtf8(value));
}

// Codes A, B, A give family A with the first and third surface, then family B with the second. A
// family is created together with its first member, so it is never empty and the exporters can
// call front() without a check.
std::vector<SurfaceFamily> group_by_family(const std::vector<const Surface*>& surfaces)
{
    std::vector<SurfaceFamily> families;
    // Stores positions instead of pointers, because families may reallocate as it grows. The hash
    // serves lookup alone; the order comes from the vector.
    QHash<QString, std::size_t> index;
    for (const Surface* s : surfaces) {
        const QString key = s->family_code();
        auto it = index.constFind(key);
        if (it == index.constEnd()) {
            index.insert(key, families.size());
            families.push_back(SurfaceFamily{key, {s}});
        } else {
            families[*it].members.push_back(s);
        }
    }
    return families;
}

// Parent ids are not checked against the project: children of an unknown id are stored under it
// and simply never asked for.
ChildrenMap children_by_parent(const Project& project)
{
    ChildrenMap map;
    for (const Surface& s : project.surfaces)
        if (s.parent_id && !s.parent_id->isEmpty())
            map[*s.parent_id].push_back(&s);
    return map;
}

const std::vector<const Surface*>& children_of(const ChildrenMap& map, const QString& parent_id)
{
    // Static so that the reference returned for a childless element outlives the call. Otherwise
    // the result refers into the map and lasts only while the map is unchanged.
    static const std::vector<const Surface*> none;
    const auto it = map.constFind(parent_id);
    return it == map.constEnd() ? none : *it;
}

// Zones of 120 and 80, a NonHeated zone of 30, a trémie of 10 in the first zone and one of 5 in
// the NonHeated zone give gross 200 and net 190.
SreTotals sre_totals(const Project& project)
{
    const QString non_heated = QStringLiteral("NonHeated");
    SreTotals t;
    double cut_out = 0.0;
    for (const Surface& s : project.surfaces) {
        if (s.kind != SurfaceKind::SRE)
            continue;
        if (is_tremie(s)) {
            // A cut-out of a zone that does not count takes nothing away.
            const Surface* zone = s.parent_id ? project.get_surface_by_id(*s.parent_id) : nullptr;
            // A trémie with no parent, or with a parent id the project does not know, is still
            // deducted. A zone with an unset type differs from NonHeated and counts as heated,
            // here and in the branch below.
            if (!zone || zone->xml_type != non_heated)
                cut_out += s.area_gross;
        } else if (s.xml_type != non_heated) {
            t.gross += s.area_gross;
        }
    }
    // Trémies larger than the zones would give a negative area; the net stops at 0.
    t.net = std::max(t.gross - cut_out, 0.0);
    return t;
}

double energy_reference_area(const Project& project)
{
    return sre_totals(project).net;
}

qint64 compute_sre(const Project& project)
{
    // nearbyint follows the current rounding mode, by default ties to even: 150.5 gives 150 and
    // 151.5 gives 152.
    return static_cast<qint64>(std::nearbyint(energy_reference_area(project)));
}

// Ignores the surface's kind, unlike find_cecb_row in export_surface_family. A surface without an
// xml type matches no row.
const CecbRow* catalogue_row_by_class(const Surface& surface)
{
    for (const CecbRow& row : CECB_MAP_XML())
        if (row.cecb_class == surface.cecb_class && surface.xml_type
            && row.xml_type == *surface.xml_type)
            return &row;
    return nullptr;
}

QString default_description(const Surface& surface)
{
    const QString own = surface.description.trimmed();
    if (!own.isEmpty())
        return own;
    const CecbRow* row = catalogue_row_by_class(surface);
    const QString label = row ? row->ui_label : QString();
    const QString orientation =
        surface.orientation ? short_orientation(surface.orientation, QStringLiteral("fr"))
                            : QString();
    // The outer trim removes the joining space when label or orientation is missing. With both
    // missing the text is empty and the description element is written self-closing.
    return (label + QLatin1Char(' ') + orientation).trimmed();
}

double exported_b_factor(const Surface& surface)
{
    return surface.b_factor && *surface.b_factor != 0.0 ? *surface.b_factor : 1.0;
}

bool needs_orientation(const Surface& surface)
{
    return surface.cecb_class && orientation_classes().contains(*surface.cecb_class);
}

// These class sets decide which section an element lands in. A surface whose class is in none of
// the three appears in no surface section, and each class name also serves as the item's element
// name.
const QSet<QString>& roof_and_ceiling_classes()
{
    static const QSet<QString> classes = {QStringLiteral("Roof"), QStringLiteral("Ceiling")};
    return classes;
}

const QSet<QString>& wall_classes()
{
    static const QSet<QString> classes = {QStringLiteral("WallExterior"),
                                          QStringLiteral("WallOther")};
    return classes;
}

const QSet<QString>& floor_classes()
{
    static const QSet<QString> classes = {QStringLiteral("FloorExterior"),
                                          QStringLiteral("FloorOther")};
    return classes;
}

std::vector<SurfaceFamily> surface_families(const Project& project,
                                            const QSet<QString>& allowed_classes)
{
    // The excluded kinds reach the file by other routes: SRE zones through sre_totals, openings
    // and thermal bridges through their own exporters, trémies only as a deduction. A child with
    // its own U-value stays in, so the area taken from its parent is counted under its own item if
    // its class is allowed.
    return group_by_family(select(project, [&](const Surface& s) {
        return s.cecb_class && allowed_classes.contains(*s.cecb_class)
            && s.kind != SurfaceKind::SRE && s.kind != SurfaceKind::Ouverture
            && s.kind != SurfaceKind::PontThermique && !is_tremie(s);
    }));
}

// Classes are not checked here, so an opening without one still forms a family and makes
// export_openings fail instead of vanishing from the file.
std::vector<SurfaceFamily> opening_families(const Project& project)
{
    return group_by_family(
        select(project, [](const Surface& s) { return s.kind == SurfaceKind::Ouverture; }));
}

std::vector<SurfaceFamily> thermal_bridge_families(const Project& project)
{
    return group_by_family(
        select(project, [](const Surface& s) { return s.kind == SurfaceKind::PontThermique; }));
}

// Two members of 50 and 30, one of them holding a trémie of 6 and a window of 4, give gross 80,
// deducted 6, net 74 and 37 per element. The window is left in.
FamilyAreas surface_family_areas(const SurfaceFamily& family, const ChildrenMap& children)
{
    FamilyAreas areas;
    double deducted = 0.0;
    for (const Surface* member : family.members) {
        areas.gross += member->area_effective();
        // The trémie test comes first so that a trémie is deducted even if its kind is Ouverture.
        for (const Surface* child : children_of(children, member->id))
            if (is_tremie(*child) || child->kind != SurfaceKind::Ouverture)
                deducted += child->area_effective();
    }
    // Children larger than their parents bring the net to 0, not below. The deduction is pooled
    // over the family, so an excess on one member reduces the area of the others.
    areas.net = std::max(areas.gross - deducted, 0.0);
    areas.per_element = family.members.empty() ? 0.0 : areas.net / double(family.members.size());
    return areas;
}

FamilyAreas opening_family_areas(const SurfaceFamily& family)
{
    FamilyAreas areas;
    if (family.members.empty())
        return areas;
    // Uses area_gross of the first member, not the effective area: three windows whose first
    // measures 1.5 count 4.5, whatever the other two measure.
    areas.per_element = family.members.front()->area_gross;
    areas.gross = areas.net = areas.per_element * double(family.members.size());
    return areas;
}

void export_surface_family(XmlElement& items, const Project& project,
                           const QSet<QString>& allowed_classes)
{
    // Built once for the whole call, as every family looks up its members' children in it.
    const ChildrenMap children = children_by_parent(project);
    for (const SurfaceFamily& family : surface_families(project, allowed_classes)) {
        const Surface& ref = *family.members.front();
        const FamilyAreas areas = surface_family_areas(family, children);
        const auto quantity = static_cast<qint64>(family.members.size());

        // The class is certainly set, since surface_families admits no surface without one. The
        // add_text calls below fix the element order in the file, so a new element has to go where
        // the schema expects it.
        XmlElement& item = items.add_child(*ref.cecb_class);
        add_text(item, QStringLiteral("ExpertCode"), family.key);
        add_text(item, QStringLiteral("ExpertDescription"), default_description(ref));
        add_text(item, QStringLiteral("Quantity"), quantity);
        add_investment(item, ref, 0, 40, "Pas de travaux");
        // Rounding applies to the single element, not the family: three members with a net of 100
        // are written as 33.33 each, so Quantity times Area gives 99.99.
        add_text(item, QStringLiteral("Area"), round_half_even(areas.per_element, 2));
        add_optional(item, QStringLiteral("UValue"), ref.u_value);
        add_text(item, QStringLiteral("BFactor"), exported_b_factor(ref));
        if (ref.orientation && needs_orientation(ref))
            add_text(item, QStringLiteral("Orientation"), orientation_value(*ref.orientation));
        if (ref.xml_type && !ref.xml_type->isEmpty()) {
            // Type is left out only when the catalogue row says so explicitly. Without a row, or
            // with export_type unset, it is written.
            const CecbRow* row = find_cecb_row(ref.kind, *ref.xml_type);
            if (!row || row->export_type.value_or(true))
                add_text(item, QStringLiteral("Type"), *ref.xml_type);
        }
        if (ref.temperature_next_room)
            add_text(item, QStringLiteral("TemperatureNextRoom"), *ref.temperature_next_room);
    }
}

void export_roofs_and_ceilings(XmlElement& items, const Project& project)
{
    export_surface_family(items, project, roof_and_ceiling_classes());
}

void export_walls(XmlElement& items, const Project& project)
{
    export_surface_family(items, project, wall_classes());
}

void export_floors(XmlElement& items, const Project& project)
{
    export_surface_family(items, project, floor_classes());
}

// The section is attached to the envelope before any family is checked, so after a failure the
// envelope holds a partly filled WindowsAndDoors and the caller must drop the tree.
bool export_openings(XmlElement& envelope, const Project& project, QString* error,
                     const QString& lang)
{
    XmlElement& section = envelope.add_child(QStringLiteral("WindowsAndDoors"));
    add_text(section, QStringLiteral("Condition"), "AsNew");
    // Goes together with surface_family_areas, which leaves openings in: a wall of 50 with a
    // window of 4 is written as 50 and the import takes off the 4. Deducting on both sides would
    // count the window twice.
    add_text(section, QStringLiteral("AlwaysSubtractOpeningAreas"), "true");
    XmlElement& items = section.add_child(QStringLiteral("Items"));

    for (const SurfaceFamily& family : opening_families(project)) {
        const Surface& ref = *family.members.front();
        // Only the reference is checked, because its class alone names the item; the message
        // identifies the family by its code.
        if (!ref.cecb_class || ref.cecb_class->isEmpty()) {
            if (error)
                *error = tr(lang, QStringLiteral("val_missing_cecb"),
                            {{QStringLiteral("code"), family.key}});
            return false;
        }
        XmlElement& item = items.add_child(*ref.cecb_class);
        add_text(item, QStringLiteral("ExpertCode"), family.key);
        add_text(item, QStringLiteral("ExpertDescription"), default_description(ref));
        add_text(item, QStringLiteral("Quantity"), static_cast<qint64>(family.members.size()));
        add_investment(item, ref, 950, 30, "Remplacement");
        add_text(item, QStringLiteral("Area"),
                 round_half_even(opening_family_areas(family).per_element, 2));
        add_optional(item, QStringLiteral("UValue"), ref.u_value);
        add_text(item, QStringLiteral("GValue"), 0.5);
        // An unset or non-finite frame fraction counts as 0.3, which is written as FF 0.7.
        const double ff = ref.frame_fraction && std::isfinite(*ref.frame_fraction)
            ? *ref.frame_fraction : 0.3;
        // The file holds the share that is not frame. Rounding also removes the binary tail of the
        // subtraction: 1.0 - 0.9 would otherwise be written as 0.09999999999999998 instead of 0.1.
        add_text(item, QStringLiteral("FF"), round_half_even(1.0 - ff, 2));
        add_text(item, QStringLiteral("FS"), 1.0);
        if (ref.orientation)
            add_text(item, QStringLiteral("Orientation"), orientation_value(*ref.orientation));
        // The parent's family code is the ExpertCode of its own item, which ties the opening to
        // that family. A parent id unknown to the project leaves the element out without an error.
        if (ref.parent_id)
            if (const Surface* parent = project.get_surface_by_id(*ref.parent_id))
                add_text(item, QStringLiteral("ExpertCodeParent"), parent->family_code());
    }
    return true;
}

void export_thermal_bridges(XmlElement& envelope, const Project& project)
{
    const std::vector<SurfaceFamily> families = thermal_bridge_families(project);
    // Returns before add_child, so a project without thermal bridges gets no empty section.
    if (families.empty())
        return;
    XmlElement& items =
        envelope.add_child(QStringLiteral("ThermalBridges")).add_child(QStringLiteral("Items"));
    for (const SurfaceFamily& family : families) {
        const Surface& ref = *family.members.front();
        XmlElement& item = items.add_child(QStringLiteral("ThermalBridgeLinear"));
        add_text(item, QStringLiteral("ExpertCode"), family.key);
        add_text(item, QStringLiteral("ExpertDescription"), default_description(ref));
        add_text(item, QStringLiteral("Quantity"), static_cast<qint64>(family.members.size()));
        // For a thermal bridge u_value carries the psi value and area_gross the length.
        add_optional(item, QStringLiteral("PsiValue"), ref.u_value);
        // The length of the first member, with Quantity giving the count. Ties go to the even
        // digit, so 3.25 becomes 3.2.
        add_text(item, QStringLiteral("Length"), round_half_even(ref.area_gross, 1));
        add_text(item, QStringLiteral("Type"), ref.xml_type.value_or(QString()));
    }
}

// Sections are added in file order, each finished before its next sibling starts, which keeps the
// references below valid.
std::optional<XmlElement> build_cecb_document(const Project& project, QString* error,
                                              const QString& lang)
{
    const qint64 sre = compute_sre(project);
    XmlElement root{QStringLiteral("SIARecord"), {}, {}, {}};
    // The writer takes names literally, so the namespace declarations are passed as ordinary
    // attributes of the root.
    root.attributes = {
        {QStringLiteral("xmlns"), QString::fromLatin1(CECB_IMPORT_NAMESPACE)},
        {QStringLiteral("xmlns:xsi"), QStringLiteral("http://www.w3.org/2001/XMLSchema-instance")}};
    add_text(root, QStringLiteral("Version"),
             project.cecb_version.isEmpty() ? QStringLiteral("v6.5") : project.cecb_version);

    XmlElement& general = root.add_child(QStringLiteral("General"));
    general.attributes = {{QStringLiteral("ProjectName"), project.name}};
    XmlElement& owner = general.add_child(QStringLiteral("OwnerAddress"));
    // Empty texts keep their element in the file, self-closing; the numeric fields without data
    // hold 0 instead.
    add_text(owner, QStringLiteral("Title"), "");
    add_text(owner, QStringLiteral("Name1"), "");
    add_text(owner, QStringLiteral("Address"), "");
    add_text(owner, QStringLiteral("Zip"), 0);
    add_text(owner, QStringLiteral("City"), "");
    add_text(owner, QStringLiteral("Country"), "Switzerland");
    add_text(owner, QStringLiteral("Phone1"), "");

    XmlElement& building = general.add_child(QStringLiteral("BuildingData"));
    add_text(building, QStringLiteral("Zip"), 0);
    add_text(building, QStringLiteral("City"), "");
    add_text(building, QStringLiteral("StreetName"), "");
    add_text(building, QStringLiteral("HouseNumber"), "");
    add_text(building, QStringLiteral("BuildingName"), project.name);
    add_text(building, QStringLiteral("WeatherStation"), "Lausanne");
    add_text(building, QStringLiteral("EGID"), 0);
    add_text(building, QStringLiteral("YearOfConstruction"), 1950);
    // The same rounded figure goes into the usage's Area below, so the two always agree.
    add_text(building, QStringLiteral("EnergyReferenceArea"), sre);
    add_text(building, QStringLiteral("AverageRoomHeight"), 2.4);
    add_text(building, QStringLiteral("FullFloorsCount"), 1);
    add_text(building, QStringLiteral("BuildingDepth"), 10.0);
    add_text(building, QStringLiteral("GroundPlanType"), "Compact");
    add_text(building, QStringLiteral("ConstructionType"), "Heavy");

    XmlElement& usage = general.add_child(QStringLiteral("BuildingUsages"))
                            .add_child(QStringLiteral("SingleHomeBuildingUsage"));
    add_text(usage, QStringLiteral("Area"), sre);
    add_text(usage, QStringLiteral("ResidentsCount"), 0);

    // Stays valid to the end, because neither the root nor CurrentState receives another child
    // after this.
    XmlElement& envelope = root.add_child(QStringLiteral("CurrentState"))
                               .add_child(QStringLiteral("BuildingEnvelope"));
    XmlElement& roofs = envelope.add_child(QStringLiteral("RoofsAndCeilings"));
    add_text(roofs, QStringLiteral("Condition"), "AsNew");
    export_roofs_and_ceilings(roofs.add_child(QStringLiteral("Items")), project);

    XmlElement& walls = envelope.add_child(QStringLiteral("Walls"));
    add_text(walls, QStringLiteral("Condition"), "AsNew");
    add_text(walls, QStringLiteral("FacadeStructure"), "NormallyStructured");
    export_walls(walls.add_child(QStringLiteral("Items")), project);

    // The only exit without a document; the partly built tree is destroyed with root.
    if (!export_openings(envelope, project, error, lang))
        return std::nullopt;

    XmlElement& floors = envelope.add_child(QStringLiteral("Floors"));
    add_text(floors, QStringLiteral("Condition"), "AsNew");
    export_floors(floors.add_child(QStringLiteral("Items")), project);

    export_thermal_bridges(envelope, project);
    return root;
}

QByteArray prettify(const XmlElement& root)
{
    QByteArray body;
    QXmlStreamWriter w(&body);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    write_element(w, root);
    // The writer's own declaration says "UTF-8"; the import files carry "utf-8".
    QByteArray out = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n");
    // With auto-formatting the writer begins the first element on a new line, which would leave a
    // blank line after the declaration.
    out += body.startsWith('\n') ? body.mid(1) : body;
    if (!out.endsWith('\n'))
        out += '\n';
#ifdef Q_OS_WIN
    // Done last, on the finished text, so line breaks inside element texts are converted as well.
    out.replace("\n", "\r\n");
#endif
    return out;
}

QByteArray cecb_xml_bytes(const Project& project, QString* error, const QString& lang)
{
    const auto root = build_cecb_document(project, error, lang);
    // prettify always yields at least the declaration, so an empty array can only mean that the
    // build failed.
    return root ? prettify(*root) : QByteArray();
}

bool export_project_to_cecb_xml(const Project& project, const QString& output_path,
                                QString* error, const QString& lang)
{
    // The document is complete before the output path is touched, so a project that cannot be
    // exported never reaches the file system.
    const auto root = build_cecb_document(project, error, lang);
    if (!root)
        return false;
    QString reason;
    // Only a write failure puts the path in front of the message; a build failure has already set
    // its own text in *error.
    if (write_file_atomically(output_path, prettify(*root), &reason))
        return true;
    if (error)
        *error = QDir::toNativeSeparators(output_path) + QStringLiteral(": ") + reason;
    return false;
}

QString xml_export_refusal(const Project& project, const QString& lang)
{
    // Only an entirely empty surface list is refused. A project holding nothing but SRE zones
    // passes and gives a file with empty Items.
    return project.surfaces.empty() ? tr(lang, QStringLiteral("no_surface_export")) : QString();
}

QString default_export_file_name(const std::optional<QString>& project_filepath,
                                 const QString& extension)
{
    QString base = QStringLiteral("export_cecb");
    if (project_filepath && !project_filepath->isEmpty()) {
        const QString name = QFileInfo(*project_filepath).fileName();
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        // Only the last extension goes: "house.v2.json" gives "house.v2". A name without a dot, or
        // whose only dot is its first character, is kept whole. The extension is appended as it
        // is, so it must bring its own dot.
        base = dot > 0 ? name.left(dot) : name;
    }
    return base + extension;
}

} // namespace veltrac
