#pragma once
// The Word annex: a picture of every plan sheet and one summary table of the envelope (element
// families with their children, dimensions, gross and real areas, then totals per group), in
// the language given. The sheet pictures come from the caller as PNG bytes, so the main window
// and the command-line export produce them the same way.

#include "docx_writer.h"
#include "export_xml.h"
#include "models.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace veltrac {

inline constexpr const char* ANNEX_GREEN = "176332";
inline constexpr const char* ANNEX_GREY = "B7B7B7";

// One plan sheet as it is to appear in the annex, in tab order.
struct SheetPicture {
    QString name;
    QByteArray png;
};

// The plans whose pictures the annex shows, in tab order: the ids of plan_order that name a
// plan, then any plan the order misses, in insertion order.
std::vector<const Plan*> annex_plans(const Project& project);

// One line of the summary table; every field is display text.
struct AnnexRow {
    QString prefix; // empty for a group start (root family or total), "├ " / "└ " for a child
    QString code;
    QString description;
    QString count;
    QString orientation;
    QString inclination;
    QString length;
    QString width;
    QString area_brute;
    QString area_nette;
    std::optional<SurfaceKind> kind; // none on total rows
    friend bool operator==(const AnnexRow&, const AnnexRow&) = default;
};

// Families of every element but linear thermal bridges, by family key, first occurrence first.
std::vector<SurfaceFamily> build_families(const Project& project);
// Stable sort by (class rank of the first member, its orientation value text).
void sort_families(std::vector<SurfaceFamily>& families);

struct FamilyHierarchy {
    QStringList roots;                  // in the order of the families given
    QHash<QString, QStringList> children; // family key -> child family keys, in order
};
FamilyHierarchy build_family_hierarchy(const std::vector<SurfaceFamily>& families);

// Dimensions of an element drawn as a rectangle, in metres with one decimal; "-" otherwise.
std::pair<QString, QString> rect_dimensions(const Surface& surface, const Project& project);
// "30°" for a whole slope, "30.5°" otherwise, empty without a slope.
QString format_inclination(const Surface& surface);

AnnexRow build_parent_row(const Surface& parent, const SurfaceFamily& family,
                          const Project& project, const QString& lang,
                          const ChildrenMap& children);
std::vector<AnnexRow> build_all_rows(const Project& project, const QString& lang);
// Abbreviations of the eight compass orientations in the language (Horizontal left out).
QStringList get_orientation_order(const QString& lang);
// The rows followed by the totals of SRE (the project's sre_totals), roofs, floors and walls
// per orientation.
std::vector<AnnexRow> add_total_rows(std::vector<AnnexRow> rows, const Project& project,
                                     const QString& lang);

// Table layout.
void tighten_cell(DocxCell& cell);
void set_table_horizontal_borders(DocxTable& table, const QString& color);
void style_group_start_row(std::vector<DocxCell>& cells, const QString& color);
void style_child_row(std::vector<DocxCell>& cells, const QString& color);
void add_surface_table(DocxDocument& doc, const std::vector<AnnexRow>& rows, const QString& lang);

// The whole annex document, or no value with *error set (a sheet picture that is no PNG).
std::optional<DocxDocument> build_word_annex(const Project& project, const QString& lang,
                                             const std::vector<SheetPicture>& sheets,
                                             QString* error = nullptr);
// Builds the annex and writes it through a temporary file in the target folder renamed into
// place; on failure returns false with *error set and leaves any existing file untouched.
bool export_project_to_word(const Project& project, const QString& lang,
                            const std::vector<SheetPicture>& sheets, const QString& output_path,
                            QString* error = nullptr);

} // namespace veltrac
