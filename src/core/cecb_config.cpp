/*
 * Holds the constant element catalogue and the thermal-bridge types, and derives from them the
 * class, default values and labels of a surface. The catalogue is written once as C strings and
 * turned into Qt rows on the first call to CECB_MAP_XML(). Building the bridge row reads
 * THERMAL_BRIDGE_MAP(), so that map must not depend on the catalogue in turn. Lookups scan the
 * rows by kind and XML type and hand out pointers into the static tables, which apply_cecb and the
 * situation labels then read. Code numbering stands apart: it looks at the project's surfaces and
 * the reserved codes, not at the catalogue.
 */
#include "cecb_config.h"

#include "i18n.h"

#include <array>
#include <iterator>
#include <cstdio>

namespace veltrac {

namespace {

// Investment data the XML export writes for the rows that carry it.
struct Investment {
    // Counted per square metre, because make_row gives that calculation base to every row with an
    // Investment. In the table a cost of 0 goes together with NO_WORK.
    int costs;
    int life_span;
    const char* value_preservation;
};

// Shared texts for value_preservation, so that rows meaning the same carry identical strings. They
// contain accents and are decoded as UTF-8 in make_row.
const char* const REFURBISH = "Remise en état et rénovation";
const char* const NO_WORK = "Pas de travaux";
const char* const NEW_COVER = "Nouvelle couverture";
const char* const REPLACE = "Remplacement";

// One row of the catalogue as written below; a null field stays empty in the row.
struct CatalogueEntry {
    // Has to equal the text kind_value() gives for the SurfaceKind: the enum overload of
    // find_cecb_row compares these strings, and a different spelling would make the row
    // unreachable through it.
    const char* kind;
    const char* xml_type;
    const char* ui_label;
    const char* label_key;
    const char* cecb_class;
    const char* prefix;
    // No value differs from zero here: the Trémie rows have no U at all, while the SRE rows carry
    // a real 0.0.
    std::optional<double> u;
    std::optional<double> b;
    const char* color;
    std::optional<Investment> inv;
    bool no_export_type = false; // the XML export writes no type element for this row
    bool bridge_types = false;   // a bridge row: its XML type is one of the bridge types
};

constexpr std::nullopt_t none = std::nullopt;

// The catalogue in its significant order.
const CatalogueEntry CATALOGUE[] = {
    // Walls
    {"Mur", "Facade", "Mur extérieur", "cecb_Mur_Facade", "WallExterior", "Mu", 1.0, 1.0,
     "#CC3300", Investment{100, 50, REFURBISH}},
    {"Mur", "BackVentilatedFacade", "Façade ventilée", "cecb_Mur_BackVentilatedFacade",
     "WallExterior", "Mu", 1.0, 1.0, "#CC3300", Investment{100, 50, REFURBISH}},
    {"Mur", "TowardsHeated", "Contre local chauffé", "cecb_Mur_TowardsHeated", "WallOther", "Mx",
     1.0, 1.0, "#FF9900", Investment{0, 50, NO_WORK}},
    {"Mur", "TowardsUnheatedNoIsolation", "Contre local non chauffé, non isolé et non étanche",
     "cecb_Mur_TowardsUnheatedNoIsolation", "WallOther", "Mx", 1.0, 0.8, "#FF6600",
     Investment{0, 50, NO_WORK}},
    {"Mur", "TowardsUnheatedWithIsolation", "Contre local non chauffé, isolé et étanche",
     "cecb_Mur_TowardsUnheatedWithIsolation", "WallOther", "Mx", 1.0, 0.7, "#FF6600",
     Investment{0, 50, NO_WORK}},
    {"Mur", "TowardsEarthUpToTwoMeters", "Enterré à moins de 2m",
     "cecb_Mur_TowardsEarthUpToTwoMeters", "WallOther", "Mx", 1.0, 0.85, "#CC6600",
     Investment{0, 50, NO_WORK}},
    {"Mur", "TowardsEarthMoreThanTwoMeters", "Enterré à plus de 2m",
     "cecb_Mur_TowardsEarthMoreThanTwoMeters", "WallOther", "Mx", 1.0, 0.5, "#CC6600",
     Investment{0, 50, NO_WORK}},
    // Roofs and ceilings
    {"Toit", "PitchedRoof", "Toit en pente", "cecb_Toit_PitchedRoof", "Roof", "To", 1.0, 1.0,
     "#800080", Investment{200, 50, NEW_COVER}},
    {"Toit", "FlatRoof", "Toiture plate ou terrasse", "cecb_Toit_FlatRoof", "Roof", "To", 1.0,
     1.0, "#800080", Investment{230, 40, NEW_COVER}},
    {"Toit", "CeilingUnheated", "Plafond/grenier contre non chauffé (non isolé e/o non étanche)",
     "cecb_Toit_CeilingUnheated", "Ceiling", "Pl", 1.0, 0.9, "#FF6699",
     Investment{0, 50, NO_WORK}},
    {"Toit", "TowardsHeated", "Plafond/grenier contre chauffé", "cecb_Toit_TowardsHeated",
     "Ceiling", "Pl", 1.0, 1.0, "#FF3399", Investment{0, 50, NO_WORK}},
    {"Toit", "TowardsUnheated", "Plafond/grenier contre non chauffé (isolé, étanche)",
     "cecb_Toit_TowardsUnheated", "Ceiling", "Pl", 1.0, 0.7, "#FF6699",
     Investment{0, 50, NO_WORK}},
    {"Toit", "TowardsEarthUpToTwoMeters", "Plafond sous terre <2m",
     "cecb_Toit_TowardsEarthUpToTwoMeters", "Ceiling", "Pl", 1.0, 1.0, "#CC3399",
     Investment{0, 40, NO_WORK}},
    {"Toit", "TowardsEarthMoreThanTwoMeters", "Plafond sous terre >2m",
     "cecb_Toit_TowardsEarthMoreThanTwoMeters", "Ceiling", "Pl", 1.0, 1.0, "#CC3399",
     Investment{0, 40, NO_WORK}},
    // Floors
    {"Plancher", "Exterior", "Contre extérieur", "cecb_Plancher_Exterior", "FloorExterior", "So",
     1.0, 1.0, "#006600", Investment{100, 50, REFURBISH}, /*no_export_type=*/true},
    {"Plancher", "TowardsUnheatedNoIsolation", "Contre sous-sol enterré non isolé ou non étanche",
     "cecb_Plancher_TowardsUnheatedNoIsolation", "FloorOther", "Sx", 1.0, 0.7, "#669900",
     Investment{0, 50, NO_WORK}},
    {"Plancher", "TowardsUnheatedWithIsolation", "Contre sous-sol enterré isolé et étanche",
     "cecb_Plancher_TowardsUnheatedWithIsolation", "FloorOther", "Sx", 1.0, 0.5, "#669900",
     Investment{0, 50, NO_WORK}},
    {"Plancher", "TowardsEarthUpToTwoMeters", "Contre terre < 2m",
     "cecb_Plancher_TowardsEarthUpToTwoMeters", "FloorOther", "Sx", 1.0, 0.5, "#336600",
     Investment{0, 50, NO_WORK}},
    {"Plancher", "TowardsEarthMoreThanTwoMeters", "Contre terre > 2m",
     "cecb_Plancher_TowardsEarthMoreThanTwoMeters", "FloorOther", "Sx", 1.0, 0.4, "#336600",
     Investment{0, 50, NO_WORK}},
    {"Plancher", "TowardsHeated", "Contre chauffé", "cecb_Plancher_TowardsHeated", "FloorOther",
     "Sx", 1.0, 1.0, "#99CC00", Investment{0, 50, NO_WORK}},
    {"Plancher", "TowardsUnheatedPartiallyNoIsolation",
     "Contre ss-sol semi-enterré non isolé ou non étanche",
     "cecb_Plancher_TowardsUnheatedPartiallyNoIsolation", "FloorOther", "Sx", 1.0, 0.8,
     "#669900", Investment{0, 50, NO_WORK}},
    {"Plancher", "TowardsUnheatedPartiallyWithIsolation",
     "Contre ss-sol semi-enterré isolé et étanche",
     "cecb_Plancher_TowardsUnheatedPartiallyWithIsolation", "FloorOther", "Sx", 1.0, 0.7,
     "#669900", Investment{0, 50, NO_WORK}},
    // Cut-outs: no class, no default values
    {"Mur", "Trémie", "Trémie", "cecb_Trémie", nullptr, "Tr", none, none, "#FFFFFF", none},
    {"Plancher", "Trémie", "Trémie", "cecb_Trémie", nullptr, "Tr", none, none, "#FFFFFF", none},
    {"Toit", "Trémie", "Trémie", "cecb_Trémie", nullptr, "Tr", none, none, "#FFFFFF", none},
    {"SRE", "Trémie", "Trémie", "cecb_Trémie", nullptr, "Tr", none, none, "#FFFFFF", none},
    // Openings
    {"Ouverture", "Window", "Fenêtre", "cecb_Ouverture_Window", "Window", "Fe", 3.0, 1.0,
     "#49B3DA", Investment{950, 30, REPLACE}},
    {"Ouverture", "Door", "Porte", "cecb_Ouverture_Door", "Door", "Fe", 2.5, 1.0, "#2E86AB",
     Investment{2500, 30, REPLACE}},
    {"Ouverture", "WindowTowardsAttachedRoom", "Fenêtre vers pièce adjacente",
     "cecb_Ouverture_WindowTowardsAttachedRoom", "WindowTowardsAttachedRoom", "Fe", 3.0, 0.9,
     "#66B2FF", Investment{950, 30, REPLACE}},
    {"Ouverture", "DoorTowardsAttachedRoom", "Porte vers pièce adjacente",
     "cecb_Ouverture_DoorTowardsAttachedRoom", "DoorTowardsAttachedRoom", "Fe", 2.5, 0.8,
     "#3399FF", Investment{1000, 30, REPLACE}},
    {"Ouverture", "TowardsHeated", "Contre chauffé", "cecb_Ouverture_TowardsHeated",
     "TowardsHeated", "Fe", 2.5, 1.0, "#3399FF", Investment{1000, 30, REPLACE}},
    // Linear thermal bridges: the row's U is not used, a bridge takes the psi of its type
    {"Pont thermique", "ThermalBridges", "Pont thermique linéaire",
     "cecb_PontThermique_ThermalBridges", "ThermalBridgeLinear", "PCl", 0.1, none, "#CC33CC",
     none, false, /*bridge_types=*/true},
    // Energy reference area zones
    {"SRE", "Heated", "Surface nette chauffée", "cecb_SRE_Heated", "EnergyReferenceArea", "SRE",
     0.0, 1.0, "#FF0000", none},
    {"SRE", "NonHeated", "Surface particulière hors SRE", "cecb_SRE_NonHeated",
     "EnergyReferenceArea", "SRE", 0.0, 1.0, "#9933CC", none},
};

// Optional fields the entry lacks are left without a value, so readers can tell "absent" from 0 or
// an empty text. Labels need fromUtf8 for their accents; the colour is pure ASCII, for which
// Latin-1 decoding gives the same result.
CecbRow make_row(const CatalogueEntry& entry)
{
    CecbRow r;
    r.kind = QString::fromUtf8(entry.kind);
    r.xml_type = QString::fromUtf8(entry.xml_type);
    r.ui_label = QString::fromUtf8(entry.ui_label);
    r.label_key = QString::fromUtf8(entry.label_key);
    if (entry.cecb_class)
        r.cecb_class = QString::fromUtf8(entry.cecb_class);
    r.prefix = QString::fromUtf8(entry.prefix);
    r.u = entry.u;
    r.b = entry.b;
    r.color = QString::fromLatin1(entry.color);
    // The four investment fields are set together or not at all. For ("Mur", "Facade") they become
    // 100, "PerSquareMeter", 50 and the REFURBISH text; an SRE or Trémie row gets none of them.
    if (entry.inv) {
        r.investment_costs = entry.inv->costs;
        r.costs_calculation_base = QStringLiteral("PerSquareMeter");
        r.life_span = entry.inv->life_span;
        r.value_preservation = QString::fromUtf8(entry.inv->value_preservation);
    }
    // export_type ends up either false or without a value, never true, so code reading it has to
    // treat "no value" as the normal case.
    if (entry.no_export_type)
        r.export_type = false;
    // The allowed types come from the bridge map in its own order, so a type added there appears
    // in this row without an edit to the catalogue.
    if (entry.bridge_types) {
        r.default_xml_type = QStringLiteral("CustomType");
        for (const auto& tb : THERMAL_BRIDGE_MAP())
            r.allowed_xml_types << thermal_bridge_type_value(tb.type);
    }
    return r;
}

// Row i of the result is entry i of CATALOGUE, which is what carries the significant order over to
// the callers.
std::vector<CecbRow> build_rows()
{
    std::vector<CecbRow> rows;
    rows.reserve(std::size(CATALOGUE));
    for (const CatalogueEntry& entry : CATALOGUE)
        rows.push_back(make_row(entry));
    return rows;
}

// Indexed by the enum's numeric value, so the order must be exactly that of ThermalBridgeType. The
// fixed size of 10 rejects an extra string at compile time but not a missing one, which would
// leave a null pointer at the end.
constexpr std::array<const char*, 10> BRIDGE_TYPE_VALUES = {
    "CeilingOrWall", "BuildingBase", "Balcony", "WindowStop", "FloorCellar",
    "RoofOrFacade", "Shade", "RoofEdge", "InnerToExteriorWall", "CustomType"};

// Text of a label key: the language's text, else the French one, else the key itself.
QString label_text(const QString& key, const QString& lang)
{
    if (auto t = lookup_text(lang, key))
        return *t;
    if (auto t = lookup_text(QStringLiteral("fr"), key))
        return *t;
    return key;
}

// The number of a family code "<prefix>-<n>[-...]"; no value when it is not a whole number.
std::optional<qint64> code_number(const QString& family_code, const QString& prefix)
{
    // The dash belongs to the match, so that a prefix does not catch a longer one starting with
    // the same letters: "S" must not accept "SRE-1".
    const QString head = prefix + QLatin1Char('-');
    if (!family_code.startsWith(head))
        return std::nullopt;
    const qsizetype start = head.size();
    const qsizetype end = family_code.indexOf(QLatin1Char('-'), start);
    // Takes the text up to the next dash, or to the end when there is none: with prefix "Mu", both
    // "Mu-12" and "Mu-12-3" give "12". "Mu-" and "Mu--3" give an empty part and so no number.
    const QString part = family_code.mid(start, end < 0 ? -1 : end - start).trimmed();
    if (part.isEmpty())
        return std::nullopt;
    // Checked by hand because toLongLong also accepts a sign, which would let "Mu-+5" pass as 5.
    for (QChar c : part)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    // With only digits left, the conversion can fail only on a number too large for 64 bits; such
    // a code then counts as having no number.
    bool ok = false;
    const qint64 n = part.toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

} // namespace

const std::vector<CecbRow>& CECB_MAP_XML()
{
    // Built once, on first use, and never changed afterwards, so pointers to rows stay valid until
    // the program's static objects are destroyed.
    static const std::vector<CecbRow> rows = build_rows();
    return rows;
}

// Both halves of the key are needed, since "TowardsHeated" exists for walls, roofs, floors and
// openings alike. The comparison is exact and case-sensitive. Linear bridges have the single key
// "ThermalBridges"; a bridge type such as "Balcony" is not a key and yields nullptr.
const CecbRow* find_cecb_row(const QString& kind, const QString& xml_type)
{
    for (const auto& r : CECB_MAP_XML())
        if (r.kind == kind && r.xml_type == xml_type)
            return &r;
    return nullptr;
}

const CecbRow* find_cecb_row(SurfaceKind kind, const QString& xml_type)
{
    return find_cecb_row(kind_value(kind), xml_type);
}

// The enum value is used as an unchecked index, so it must be one of the declared enumerators.
QString thermal_bridge_type_value(ThermalBridgeType type)
{
    return QString::fromLatin1(BRIDGE_TYPE_VALUES[static_cast<std::size_t>(type)]);
}

// Inverse of thermal_bridge_type_value: the position of the matching string is the enum value, so
// "Balcony" at index 2 gives ThermalBridgeType::Balcony. Any other spelling or case gives no
// value.
std::optional<ThermalBridgeType> thermal_bridge_type_from_value(const QString& value)
{
    for (std::size_t i = 0; i < BRIDGE_TYPE_VALUES.size(); ++i)
        if (value == QLatin1String(BRIDGE_TYPE_VALUES[i]))
            return static_cast<ThermalBridgeType>(i);
    return std::nullopt;
}

const std::vector<ThermalBridgeInfo>& THERMAL_BRIDGE_MAP()
{
    using T = ThermalBridgeType;
    // The last number of each entry is its psi. Entries are found by their type, not by position,
    // so the order matters only to those who list them, such as the allowed types of the bridge
    // row.
    static const std::vector<ThermalBridgeInfo> map = {
        {T::CeilingOrWall, QStringLiteral("thermal_bridge_ceiling_or_wall"),
         QStringLiteral("Toit/Mur"), 0.2},
        {T::BuildingBase, QStringLiteral("thermal_bridge_building_base"),
         QStringLiteral("Socle du bâtiment"), 0.45},
        {T::Balcony, QStringLiteral("thermal_bridge_balcony"), QStringLiteral("Balcon"), 0.8},
        {T::WindowStop, QStringLiteral("thermal_bridge_window_stop"),
         QStringLiteral("Butée de fenêtre"), 0.15},
        {T::FloorCellar, QStringLiteral("thermal_bridge_floor_cellar"),
         QStringLiteral("Sol/mur du sous-sol"), 0.2},
        {T::RoofOrFacade, QStringLiteral("thermal_bridge_roof_or_facade"),
         QStringLiteral("Toit/mur extérieur"), 0.2},
        {T::Shade, QStringLiteral("thermal_bridge_shade"), QStringLiteral("Stores déroulants"),
         0.25},
        {T::RoofEdge, QStringLiteral("thermal_bridge_roof_edge"),
         QStringLiteral("Raccord de toiture"), 0.12},
        {T::InnerToExteriorWall, QStringLiteral("thermal_bridge_inner_to_exterior_wall"),
         QStringLiteral("Mur intérieur/extérieur"), 0.1},
        {T::CustomType, QStringLiteral("thermal_bridge_custom"), QStringLiteral("Personnalisé"),
         0.15},
    };
    return map;
}

// Goes from text to enum to entry: "Balcony" leads to the entry with psi 0.8. An unknown text
// stops at the first step with nullptr.
const ThermalBridgeInfo* find_thermal_bridge(const QString& type_value)
{
    const auto type = thermal_bridge_type_from_value(type_value);
    if (!type)
        return nullptr;
    for (const auto& tb : THERMAL_BRIDGE_MAP())
        if (tb.type == *type)
            return &tb;
    return nullptr;
}

QString next_cecb_code(const Project& project, const QString& prefix, const QStringList& reserved)
{
    // Numbers in use, limited to the range that can decide the answer: with n codes taken the
    // smallest free number is at most n + 1.
    const std::size_t limit = project.surfaces.size() + reserved.size() + 1;
    // One slot more than limit, so a number can index it directly; slot 0 stays unused.
    std::vector<bool> used(limit + 1, false);
    const auto mark = [&](const QString& code) {
        // Codes of another prefix, number 0 and numbers above limit are dropped. The last cannot
        // affect the answer, and the bound keeps a code like "Mu-999999999" from needing a huge
        // table.
        const auto n = code_number(code, prefix);
        if (n && *n >= 1 && static_cast<quint64>(*n) <= limit)
            used[static_cast<std::size_t>(*n)] = true;
    };
    for (const auto& s : project.surfaces)
        mark(s.family_code());
    for (const QString& code : reserved)
        mark(code);
    // Example: three surfaces coded Mu-1, Mu-2 and Mu-4 with nothing reserved give limit 4 and
    // stop at 3, so the result is "Mu-3". With Mu-1 to Mu-3 taken it is "Mu-4".
    std::size_t next = 1;
    while (next <= limit && used[next])
        ++next;
    return prefix + QLatin1Char('-') + QString::number(next);
}

// Existing U and b values survive unless the matching force flag is set, whereas the class is
// replaced on every successful call. The row is looked up before anything is written, which is why
// a failure leaves the surface untouched.
bool apply_cecb(Surface& surface, bool force_b, bool force_u, QString* error)
{
    const QString kind = kind_value(surface.kind);
    // A surface without a type is looked up with an empty one, which no row has, so it takes the
    // error path below.
    const QString xml_type = surface.xml_type.value_or(QString());
    const CecbRow* row = find_cecb_row(kind, xml_type);
    if (!row) {
        const QString message = QStringLiteral("CECB_MAP_XML manquant pour (%1, %2)")
                                    .arg(kind, xml_type);
        std::fprintf(stderr, "%s\n", message.toUtf8().constData());
        if (error)
            *error = message;
        return false;
    }
    // Copied even when the row has no class: switching an element to "Trémie" clears the class it
    // had.
    surface.cecb_class = row->cecb_class;
    // An SRE zone keeps its U value even with force_u. For other kinds, forcing with a row that
    // has no U, such as a Trémie, clears the value.
    if (surface.kind != SurfaceKind::SRE && (force_u || !surface.u_value))
        surface.u_value = row->u;
    if (surface.kind == SurfaceKind::Ouverture)
        surface.b_factor = 1.0; // openings always count fully, whatever the row says
    else if (force_b || !surface.b_factor)
        surface.b_factor = row->b;
    return true;
}

// Every type returned here must exist in the catalogue under the same kind, otherwise apply_cecb
// would fail on a newly set default. SRE zones and bridges have no default. Without a default
// label, compilers can warn when a new kind is not handled.
std::optional<QString> default_xml_type_for(SurfaceKind kind)
{
    switch (kind) {
    case SurfaceKind::Ouverture:
        return QStringLiteral("Window");
    case SurfaceKind::Mur:
        return QStringLiteral("Facade");
    case SurfaceKind::Toit:
        return QStringLiteral("PitchedRoof");
    case SurfaceKind::Plancher:
        return QStringLiteral("Exterior");
    case SurfaceKind::SRE:
    case SurfaceKind::PontThermique:
        break;
    }
    return std::nullopt;
}

// ui_label is used only for a row without a label key. A key that has no text in either language
// shows up as the key itself, not as ui_label.
QString get_cecb_label(const CecbRow& data, const QString& lang)
{
    if (!data.label_key.isEmpty())
        return label_text(data.label_key, lang);
    return data.ui_label.isEmpty() ? QStringLiteral("???") : data.ui_label;
}

std::optional<QString> situation_from_xml_type(SurfaceKind kind, const QString& xml_type,
                                               const QString& lang)
{
    return situation_from_xml_type(kind_value(kind), xml_type, lang);
}

// No value means an unknown pair, which differs from a row whose label lacks a translation: that
// one still returns a text.
std::optional<QString> situation_from_xml_type(const QString& kind, const QString& xml_type,
                                               const QString& lang)
{
    const CecbRow* row = find_cecb_row(kind, xml_type);
    if (!row)
        return std::nullopt;
    return get_cecb_label(*row, lang);
}

// french_label is not consulted; the French text comes from the translation lookup under
// label_key.
QString get_thermal_bridge_label(const ThermalBridgeInfo& data, const QString& lang)
{
    if (data.label_key.isEmpty())
        return QStringLiteral("???");
    return label_text(data.label_key, lang);
}

} // namespace veltrac
