#pragma once
// The inventory list: section headings, one row per element family, indented child rows,
// section totals and thermal-bridge rows, computed from a project in one language. The sidebar
// only shows these rows; the export companion prints them.

#include "models.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace veltrac {

enum class InventoryRowKind { Blank, Heading, Family, Child, Total, Bridge };

struct InventoryRow {
    QString text;
    InventoryRowKind kind = InventoryRowKind::Blank;
    QStringList element_ids; // empty for headings, totals and blank rows
};

struct InventoryList {
    std::vector<InventoryRow> rows;
    // Row text -> the elements of the last row with that text. Rows are told apart by their text
    // alone, so two rows that read the same share the entry of the one listed last.
    QHash<QString, QStringList> row_map;
    // At least one listed family or bridge: the delete button has something to delete.
    bool has_elements = false;

    QStringList lines() const;
    // The elements a row text stands for; nullptr for headings, totals and blank rows.
    const QStringList* elements_of(const QString& text) const;
};

// Builds the list in one pass over the project. The element pointers it holds are valid only
// while the project is not changed, so a builder lives for one build() call.
class InventoryBuilder {
public:
    using SurfaceRefs = std::vector<const Surface*>;

    // The roof, façade (one list per orientation, in enum order) and floor groups.
    struct Groups {
        SurfaceRefs roofs;
        std::array<SurfaceRefs, 9> facades;
        SurfaceRefs floors;
    };

    InventoryBuilder(const Project& project, QString lang);

    InventoryList build();

    // Sorts top-level elements into the roof, façade and floor groups; SRE zones, elements
    // without class and walls or openings without orientation join none.
    static Groups _group_surfaces_for_inventory(const SurfaceRefs& surfaces);
    // Appends the row of one family (first element = the reference) and its child rows.
    void _insert_surface_group(const SurfaceRefs& family);
    // The energy reference area, as the import file and the annex count it.
    static double _compute_total_sre(const Project& project);
    // " | 30°" for a pitched roof with a slope, empty otherwise.
    static QString format_slope(const Surface& surface);

private:
    void add_row(QString text, InventoryRowKind kind, QStringList ids = {});
    void add_section(const QString& heading, const SurfaceRefs& group, const QString& total_key,
                     const QString& orientation);
    bool add_thermal_bridges(); // false when the project has none
    const SurfaceRefs& children_of(const Surface& surface) const;

    const Project& project_;
    QString lang_;
    QHash<QString, SurfaceRefs> children_; // parent id -> children, in project order
    InventoryList list_;
};

// The inventory of a project in a language ("fr", "de", "it").
InventoryList build_inventory(const Project& project, const QString& lang);
// The same rows as plain text, one line per row (blank rows as empty lines), each ending in a
// line feed: what the export companion prints.
QString inventory_text(const Project& project, const QString& lang);

// Family key joined to the kind value: walls and roofs with one code stay apart.
QString family_kind_key(const Surface& surface);

} // namespace veltrac
