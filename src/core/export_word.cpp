/*
 * Builds the Word annex of a project: the sheet pictures first, then a table of its surfaces.
 * Surfaces are grouped into families, the families are sorted and linked parent to child, and a
 * root family gives one row followed by one row for each of its child families. Total rows are
 * then computed from those finished rows and appended, so the rows must be complete before the
 * totals are added. Families and lookups hold pointers into the project, which must therefore stay
 * unchanged while the rows are built. Errors travel back through an optional text pointer.
 */
#include "export_word.h"

#include "i18n.h"
#include "number_format.h"

#include <QDir>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace veltrac {

namespace {

const double PICTURE_WIDTH_CM = 17.0;
// One width per table column, in the order of the header keys and of the texts given to make_row;
// together they come to 18.9 cm.
const double COLUMN_WIDTHS_CM[9] = {3.2, 3.5, 1.2, 1.5, 1.5, 1.8, 1.8, 2.2, 2.2};
const QString CHILD_MIDDLE = QStringLiteral("├ ");
const QString CHILD_LAST = QStringLiteral("└ ");

// Sort position of a surface's class in the table. A class that is absent from the list, or no
// class at all, gets 99 and so lands after the ranked ones.
int class_rank(const Surface& s)
{
    static const QHash<QString, int> ranks = {
        {QStringLiteral("Roof"), 0},          {QStringLiteral("Ceiling"), 1},
        {QStringLiteral("WallExterior"), 2},  {QStringLiteral("WallOther"), 3},
        {QStringLiteral("FloorExterior"), 4}, {QStringLiteral("FloorOther"), 5},
        {QStringLiteral("EnergyReferenceArea"), 7}};
    return s.cecb_class ? ranks.value(*s.cecb_class, 99) : 99;
}

QString one_decimal(double value)
{
    return plain_real_text(round_half_even(value, 1));
}

// A row value as a number: missing or empty text counts as 0.
double row_number(const QString& text)
{
    double v = 0.0;
    return parse_real(text, &v) ? v : 0.0;
}

// Running sums for one total row, taken over family rows already multiplied by their count.
struct Total {
    double gross = 0.0;
    double net = 0.0;
};

// Leaves code, count, prefix and kind unset. Without a kind the row is not summed by
// add_total_rows, and without a prefix it gets the border of a group start.
AnnexRow total_row(const QString& lang, const QString& name, const Total& t)
{
    AnnexRow r;
    r.description = tr(lang, QStringLiteral("word_total"), {{QStringLiteral("name"), name}});
    r.area_brute = one_decimal(t.gross);
    r.area_nette = one_decimal(t.net);
    return r;
}

} // namespace

// Lists the plans in the project's chosen order, then those the order does not mention. An id that
// is repeated in plan_order is taken once, and an id with no plan behind it is skipped. The
// pointers refer to the project's own plans.
std::vector<const Plan*> annex_plans(const Project& project)
{
    std::vector<const Plan*> plans;
    QSet<QString> seen;
    for (const QString& id : project.plan_order)
        if (const Plan* plan = project.plans.find(id); plan && !seen.contains(id)) {
            plans.push_back(plan);
            seen.insert(id);
        }
    for (const Plan& plan : project.plans)
        if (!seen.contains(plan.id))
            plans.push_back(&plan);
    return plans;
}

std::vector<SurfaceFamily> build_families(const Project& project)
{
    std::vector<const Surface*> selection;
    selection.reserve(project.surfaces.size());
    // A surface without a class compares unequal to the text and is therefore kept; only linear
    // thermal bridges drop out.
    for (const Surface& s : project.surfaces)
        if (s.cecb_class != QStringLiteral("ThermalBridgeLinear"))
            selection.push_back(&s);
    return group_by_family(selection);
}

// Orders by class rank, then by the orientation value compared as text, with a missing orientation
// first. The first member speaks for its family, so no family may be empty. The sort is stable:
// families with equal keys keep their previous order.
void sort_families(std::vector<SurfaceFamily>& families)
{
    auto key = [](const SurfaceFamily& f) {
        const Surface& first = *f.members.front();
        return std::pair(class_rank(first),
                         first.orientation ? orientation_value(*first.orientation) : QString());
    };
    std::stable_sort(families.begin(), families.end(),
                     [&](const SurfaceFamily& a, const SurfaceFamily& b) { return key(a) < key(b); });
}

// Links families through the parent_id of their members. A family becomes a root when no member
// has a parent in another listed family, which includes a parent left out of the selection. Roots
// and children come out in the order of the given families, so sort them beforehand.
FamilyHierarchy build_family_hierarchy(const std::vector<SurfaceFamily>& families)
{
    QHash<QString, QString> family_of; // element id -> family key
    for (const SurfaceFamily& f : families)
        for (const Surface* s : f.members)
            family_of.insert(s->id, f.key);

    FamilyHierarchy h;
    for (const SurfaceFamily& f : families) {
        bool has_parent = false;
        for (const Surface* s : f.members) {
            if (!s->parent_id)
                continue;
            const auto parent = family_of.constFind(*s->parent_id);
            // A link inside one family would make the family its own child and hide it.
            if (parent == family_of.constEnd() || *parent == f.key)
                continue;
            has_parent = true;
            // Members may sit in different parent families, so one family can be listed under
            // several; the check keeps it from appearing twice under the same one.
            QStringList& list = h.children[*parent];
            if (!list.contains(f.key))
                list.append(f.key);
        }
        if (!has_parent)
            h.roots.append(f.key);
    }
    return h;
}

// Horizontal and vertical extent in metres, from the opposite corners 0 and 2 and the scale of the
// plan the shape lies on. With x at 100 and 340 and 0.01 m per pixel, the first value is 2.4.
// Anything but a rectangle on a known plan gives "-" twice.
std::pair<QString, QString> rect_dimensions(const Surface& surface, const Project& project)
{
    const QString none = QStringLiteral("-");
    if (!surface.geometry || !surface.geometry->is_rectangle)
        return {none, none};
    const Plan* plan = project.plans.find(surface.geometry->source);
    const std::vector<Point> pts = surface.geometry->solid_points();
    if (!plan || pts.size() < 3)
        return {none, none};
    const double scale = plan->scale_m_per_pixel;
    return {one_decimal(std::abs(pts[2].x - pts[0].x) * scale),
            one_decimal(std::abs(pts[2].y - pts[0].y) * scale)};
}

QString format_inclination(const Surface& surface)
{
    if (!surface.roof_slope_deg || !std::isfinite(*surface.roof_slope_deg))
        return {};
    const double slope = *surface.roof_slope_deg;
    // Whole slopes lose their decimals (30.0 gives "30°", 22.5 gives "22.5°"). The magnitude limit
    // keeps the conversion to a 64-bit integer within range.
    const QString text = slope == std::floor(slope) && std::abs(slope) < 1e15
        ? QString::number(qint64(slope))
        : QString::fromStdString(shortest_real(slope));
    return text + QStringLiteral("°");
}

// Describes a family by one representative, and serves child rows as well as root rows. Areas are
// those of that single element, while the count is the size of the whole family; add_total_rows
// does the multiplication.
AnnexRow build_parent_row(const Surface& parent, const SurfaceFamily& family,
                          const Project& project, const QString& lang,
                          const ChildrenMap& children)
{
    // Net area is the element's effective area less that of its direct children: 20 with children
    // of 3 and 2 gives 15.0.
    double net = parent.area_effective();
    for (const Surface* child : children_of(children, parent.id))
        net -= child->area_effective();
    AnnexRow r;
    r.code = parent.code;
    r.description = parent.description;
    r.count = QString::number(family.members.size());
    r.orientation = short_orientation(parent.orientation, lang);
    r.inclination = format_inclination(parent);
    std::tie(r.length, r.width) = rect_dimensions(parent, project);
    r.area_brute = one_decimal(parent.area_gross);
    r.area_nette = one_decimal(net);
    r.kind = parent.kind;
    return r;
}

std::vector<AnnexRow> build_all_rows(const Project& project, const QString& lang)
{
    std::vector<SurfaceFamily> families = build_families(project);
    sort_families(families);
    const FamilyHierarchy hierarchy = build_family_hierarchy(families);
    // Points into the families vector, so it must be filled after sorting, and the vector must not
    // change afterwards.
    QHash<QString, const SurfaceFamily*> by_key;
    for (const SurfaceFamily& f : families)
        by_key.insert(f.key, &f);
    const ChildrenMap children = children_by_parent(project);

    std::vector<AnnexRow> rows;
    for (const QString& root_key : hierarchy.roots) {
        const SurfaceFamily& root = *by_key.value(root_key);
        // Prefers a member without a parent as representative, since the family may mix free and
        // enclosed elements; otherwise the first member is used.
        const auto free = std::find_if(root.members.begin(), root.members.end(),
                                       [](const Surface* s) { return !s->parent_id; });
        const Surface& rep = **(free != root.members.end() ? free : root.members.begin());
        rows.push_back(build_parent_row(rep, root, project, lang, children));

        const QStringList child_keys = hierarchy.children.value(root_key);
        for (qsizetype i = 0; i < child_keys.size(); ++i) {
            const SurfaceFamily& fam = *by_key.value(child_keys[i]);
            // Prefers the child that lies in the very element shown in the row above, so that both
            // rows describe the same parent; otherwise the first member stands in.
            const auto inside = std::find_if(fam.members.begin(), fam.members.end(),
                                             [&](const Surface* s) { return s->parent_id == rep.id; });
            const Surface& child_rep = **(inside != fam.members.end() ? inside : fam.members.begin());
            AnnexRow row = build_parent_row(child_rep, fam, project, lang, children);
            row.prefix = i + 1 == child_keys.size() ? CHILD_LAST : CHILD_MIDDLE;
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

// Abbreviations in the order the wall totals are printed. They must be made in the same language
// as the rows, because they are the keys by which add_total_rows finds its wall sums.
QStringList get_orientation_order(const QString& lang)
{
    QStringList order;
    for (Orientation o : ALL_ORIENTATIONS)
        if (o != Orientation::Horizontal)
            order << short_orientation(o, lang);
    return order;
}

// Appends the totals in the order reference area, roofs, floors, then walls by orientation. The
// reference area comes from the project itself, the others from the rows as displayed.
std::vector<AnnexRow> add_total_rows(std::vector<AnnexRow> rows, const Project& project,
                                     const QString& lang)
{
    Total roofs, floors;
    QHash<QString, Total> walls; // by orientation abbreviation
    for (const AnnexRow& r : rows) {
        // Child rows carry a prefix and are left out; the parent's net area already has its
        // children deducted.
        if (!r.prefix.isEmpty() || !r.kind)
            continue;
        const double count = row_number(r.count);
        // Areas in a row are per element, so they are weighted by the count: three walls of 12.3
        // net add 36.9. A missing or zero count weighs as one. Because the rounded texts are
        // summed, the totals agree with the figures printed in the table.
        const double weight = count == 0.0 ? 1.0 : count;
        const double gross = row_number(r.area_brute) * weight;
        const double net = row_number(r.area_nette) * weight;
        Total* t = nullptr;
        switch (*r.kind) {
        case SurfaceKind::Plancher: t = &floors; break;
        case SurfaceKind::Toit: t = &roofs; break;
        case SurfaceKind::Mur: t = &walls[r.orientation]; break;
        default: break; // SRE zones count below; openings and free trémies nowhere
        }
        if (t) {
            t->gross += gross;
            t->net += net;
        }
    }
    if (const SreTotals sre = sre_totals(project); sre.gross > 0)
        rows.push_back(total_row(lang, tr(lang, QStringLiteral("word_sre")), {sre.gross, sre.net}));
    if (roofs.gross > 0)
        rows.push_back(total_row(lang, tr(lang, QStringLiteral("word_roofs")), roofs));
    if (floors.gross > 0)
        rows.push_back(total_row(lang, tr(lang, QStringLiteral("word_floors")), floors));
    // Walls are reported only under the abbreviations in this list, and an orientation whose net
    // sum is zero gets no row.
    for (const QString& abbrev : get_orientation_order(lang)) {
        const auto it = walls.constFind(abbrev);
        if (it != walls.constEnd() && it->net != 0.0)
            rows.push_back(total_row(lang, abbrev, *it));
    }
    return rows;
}

void tighten_cell(DocxCell& cell)
{
    cell.tight = true;
}

// Touches only the rows present at the time of the call; add_surface_table calls it while the
// header is the sole row.
void set_table_horizontal_borders(DocxTable& table, const QString& color)
{
    const DocxBorder line{QStringLiteral("single"), 4, color};
    for (auto& row : table.rows)
        for (DocxCell& cell : row) {
            cell.top = line;
            cell.bottom = line;
        }
}

void style_group_start_row(std::vector<DocxCell>& cells, const QString& color)
{
    for (DocxCell& cell : cells) {
        cell.top = DocxBorder{QStringLiteral("single"), 6, color};
        // With no bottom border here, the line between two rows is decided by the top border of
        // the lower one, solid for a group or dashed for a child.
        cell.bottom.reset();
    }
}

void style_child_row(std::vector<DocxCell>& cells, const QString& color)
{
    for (DocxCell& cell : cells) {
        cell.top = DocxBorder{QStringLiteral("dashed"), 4, color};
        cell.bottom.reset();
    }
}

// Adds the table to the document and fills it in place. The column widths must be set before the
// first make_row call, which reads one width per text and so accepts at most nine texts.
void add_surface_table(DocxDocument& doc, const std::vector<AnnexRow>& rows, const QString& lang)
{
    DocxTable& table = doc.add_table();
    table.centered = true;
    for (double cm : COLUMN_WIDTHS_CM)
        table.column_widths_twips.push_back(cm_to_twips(cm));
    auto make_row = [&](const QStringList& texts) {
        std::vector<DocxCell> cells(texts.size());
        for (qsizetype i = 0; i < texts.size(); ++i) {
            cells[i].text = texts[i];
            cells[i].width_twips = table.column_widths_twips[std::size_t(i)];
            tighten_cell(cells[i]);
        }
        return cells;
    };

    static const char* const header_keys[] = {
        "word_code", "word_description", "word_count", "word_orientation", "word_inclination",
        "word_length", "word_width", "word_area_gross", "word_area_net"};
    QStringList header;
    for (const char* key : header_keys)
        header << tr(lang, QString::fromLatin1(key));
    table.rows.push_back(make_row(header));
    set_table_horizontal_borders(table, QString::fromLatin1(ANNEX_GREEN));
    for (DocxCell& cell : table.rows.front()) {
        cell.fill = QString::fromLatin1(ANNEX_GREEN);
        cell.text_color = QStringLiteral("FFFFFF");
        cell.bold = true;
    }

    for (const AnnexRow& r : rows) {
        std::vector<DocxCell> cells =
            make_row({r.prefix + r.code, r.description, r.count, r.orientation, r.inclination,
                      r.length, r.width, r.area_brute, r.area_nette});
        if (r.prefix.isEmpty())
            style_group_start_row(cells, QString::fromLatin1(ANNEX_GREEN));
        else
            style_child_row(cells, QString::fromLatin1(ANNEX_GREY));
        table.rows.push_back(std::move(cells));
    }
}

// Returns no document as soon as one picture cannot be added, with the sheet's name put before the
// reason. The error pointer may be null. With no sheets, the first section holds just its heading.
std::optional<DocxDocument> build_word_annex(const Project& project, const QString& lang,
                                             const std::vector<SheetPicture>& sheets,
                                             QString* error)
{
    DocxDocument doc;
    doc.set_title(project.name);
    doc.add_heading(project.name, 0, DocxAlign::Center);
    doc.add_paragraph(tr(lang, QStringLiteral("word_annex_title")), DocxAlign::Center);
    doc.add_heading(tr(lang, QStringLiteral("word_annex_d2")), 1);
    for (const SheetPicture& sheet : sheets) {
        doc.add_heading(sheet.name, 2, DocxAlign::Left);
        QString reason;
        if (!doc.add_picture(sheet.png, PICTURE_WIDTH_CM, DocxAlign::Center, &reason)) {
            if (error)
                *error = sheet.name + QStringLiteral(": ") + reason;
            return std::nullopt;
        }
    }
    doc.add_page_break();
    doc.add_heading(tr(lang, QStringLiteral("word_annex_d3")), 1);
    add_surface_table(doc, add_total_rows(build_all_rows(project, lang), project, lang), lang);
    return doc;
}

bool export_project_to_word(const Project& project, const QString& lang,
                            const std::vector<SheetPicture>& sheets, const QString& output_path,
                            QString* error)
{
    const auto doc = build_word_annex(project, lang, sheets, error);
    // Saving is attempted only when the document was built, so the error text comes from whichever
    // of the two steps failed.
    return doc && doc->save(output_path, error);
}

} // namespace veltrac
