#pragma once
// The CECB import file: the project's envelope as one item per element family, with the
// energy reference area and fixed placeholder building data, in the import schema's order.
// The whole document is built in memory first and only then written, atomically.

#include "cecb_config.h"
#include "models.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace veltrac {

// Namespace of the CECB import schema, version 4.
inline constexpr const char* CECB_IMPORT_NAMESPACE = "http://www.geak.ch/Import/v4/";

// One element of the document tree. Text and children are not mixed: an element holds either
// a text (possibly empty, then written self-closing) or child elements.
struct XmlElement {
    QString name;
    std::vector<std::pair<QString, QString>> attributes; // in insertion order
    QString text;
    std::vector<XmlElement> children;

    XmlElement& add_child(const QString& child_name);
    const XmlElement* child(const QString& child_name) const; // first child of that name
};

// Value texts: whole numbers without a point; reals in their shortest round-trip decimal form,
// never in exponent form, with at least one digit after the point ("2.4", "10.0").
QString plain_int_text(qint64 value);
QString plain_real_text(double value);
// Rounds to the given decimals on the exact binary value, ties to even.
double round_half_even(double value, int decimals);

// Appends a child holding the value's text. A non-finite real gives an empty element.
void add_text(XmlElement& parent, const QString& tag, const QString& value);
void add_text(XmlElement& parent, const QString& tag, qint64 value);
void add_text(XmlElement& parent, const QString& tag, int value);
void add_text(XmlElement& parent, const QString& tag, double value);
void add_text(XmlElement& parent, const QString& tag, const char* value);

// Elements that share a family key, in the order the key first occurs; members keep the
// project's order and the first member is the family's reference.
struct SurfaceFamily {
    QString key;
    std::vector<const Surface*> members;
};
std::vector<SurfaceFamily> group_by_family(const std::vector<const Surface*>& surfaces);

// Direct children per parent id, in project order.
using ChildrenMap = QHash<QString, std::vector<const Surface*>>;
ChildrenMap children_by_parent(const Project& project);
// The children of one element in such a map (empty when it has none), without a copy.
const std::vector<const Surface*>& children_of(const ChildrenMap& map, const QString& parent_id);

// The heated SRE zones' plan area (gross) and the energy reference area (net: less the trémies
// cut out of them, never negative). Zones of special areas outside the SRE ("NonHeated") do not
// count. The only source of the SRE total of the inventory, the annex and the import file.
struct SreTotals {
    double gross = 0.0;
    double net = 0.0;
};
SreTotals sre_totals(const Project& project);
double energy_reference_area(const Project& project);
// The same, rounded to a whole number (ties to even), as the import file holds it.
qint64 compute_sre(const Project& project);

// First catalogue row whose class and xml type equal the element's, or nullptr.
const CecbRow* catalogue_row_by_class(const Surface& surface);
// The element's own description, else its French catalogue label and orientation abbreviation.
QString default_description(const Surface& surface);
// The b-factor the import file holds for a family's reference: its own, 1.0 when unset or 0.
double exported_b_factor(const Surface& surface);
// Whether the element's class carries an orientation in the import file.
bool needs_orientation(const Surface& surface);

// The element classes of the roof, wall and floor sections of the import file.
const QSet<QString>& roof_and_ceiling_classes();
const QSet<QString>& wall_classes();
const QSet<QString>& floor_classes();

// The families the import file lists as items: elements of the given classes that are neither
// SRE zones, openings, thermal bridges nor trémies; every opening; every linear thermal bridge.
std::vector<SurfaceFamily> surface_families(const Project& project,
                                            const QSet<QString>& allowed_classes);
std::vector<SurfaceFamily> opening_families(const Project& project);
std::vector<SurfaceFamily> thermal_bridge_families(const Project& project);

// Areas of a family in m², as the import file counts them.
struct FamilyAreas {
    double gross = 0.0;       // every member's effective area
    double net = 0.0;         // less what the file itself does not subtract; never negative
    double per_element = 0.0; // net per member: the item's Area before rounding
};
// A surface family: the children that are not openings (trémies, local U-values) are deducted;
// openings stay, the import subtracts them itself (AlwaysSubtractOpeningAreas).
FamilyAreas surface_family_areas(const SurfaceFamily& family, const ChildrenMap& children);
// An opening family: every member counts with the first member's area, nothing is deducted.
FamilyAreas opening_family_areas(const SurfaceFamily& family);

// The family exporters append one item per family to an Items element.
void export_surface_family(XmlElement& items, const Project& project,
                           const QSet<QString>& allowed_classes);
void export_roofs_and_ceilings(XmlElement& items, const Project& project);
void export_walls(XmlElement& items, const Project& project);
void export_floors(XmlElement& items, const Project& project);
// Fails (message in the given language) when an opening has no CECB class: its item would
// have no name.
bool export_openings(XmlElement& envelope, const Project& project, QString* error,
                     const QString& lang = QStringLiteral("fr"));
// Appends ThermalBridges only when the project holds linear thermal bridges.
void export_thermal_bridges(XmlElement& envelope, const Project& project);

// The whole document tree, or no value with *error set.
std::optional<XmlElement> build_cecb_document(const Project& project, QString* error = nullptr,
                                              const QString& lang = QStringLiteral("fr"));
// Indented text: lower-case "utf-8" declaration, two spaces per level, empty elements
// self-closing, a final line break; lines end with the platform's line break.
QByteArray prettify(const XmlElement& root);
// The serialised document of a project, or an empty array with *error set.
QByteArray cecb_xml_bytes(const Project& project, QString* error = nullptr,
                          const QString& lang = QStringLiteral("fr"));

// Builds the document and writes it to output_path through a temporary file renamed into
// place; on failure returns false with *error set and leaves any existing file untouched.
bool export_project_to_cecb_xml(const Project& project, const QString& output_path,
                                QString* error = nullptr,
                                const QString& lang = QStringLiteral("fr"));

// The text of no_surface_export when the project has nothing to export, else empty: the
// XML command and the command-line export refuse such a project before asking for a file.
QString xml_export_refusal(const Project& project, const QString& lang = QStringLiteral("fr"));

// Proposed name of an export file: the project file's base name (without folder and last
// extension), or "export_cecb" for a project without file, followed by the extension.
QString default_export_file_name(const std::optional<QString>& project_filepath,
                                 const QString& extension);

} // namespace veltrac
