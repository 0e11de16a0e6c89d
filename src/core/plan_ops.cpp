/*
 * Operations on a project's sheets: building one from a file, adding, removing and duplicating it,
 * plus the naming and file-type helpers around them. plan_from_file only builds a sheet, and
 * add_plan_to_project then puts it in the project. A sheet's id ties together the plan collection,
 * the display order, the active sheet and the source of each surface drawn on it, so adding,
 * removing and duplicating must keep these in step.
 */
#include "plan_ops.h"

#include "cecb_config.h"
#include "dxf_sheet.h"
#include "shell_rules.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace veltrac {

// Cuts the middle of a long name so that a short ending after the last " - " stays readable. With
// max_len 24, "Residence des Tilleuls - page 3" has a tail of 9 characters, which leaves 24 - 3 -
// 9 = 12 for the head: "Residence de... - page 3".
QString shorten_tab_name(const QString& name, int max_len)
{
    if (name.size() <= max_len)
        return name;
    static const QString ellipsis = QStringLiteral("...");
    const qsizetype sep = name.lastIndexOf(QStringLiteral(" - "));
    if (sep > 0) {
        const QString tail = name.mid(sep);
        const qsizetype head = max_len - ellipsis.size() - tail.size();
        // With a longer tail, or fewer than 8 characters left for the head, the name is simply cut
        // at its end.
        if (tail.size() <= 12 && head >= 8)
            return name.left(head) + ellipsis + tail;
    }
    return name.left(std::max(0, max_len - 3)) + ellipsis;
}

QStringList plan_import_extensions()
{
    return {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
            QStringLiteral("bmp"), QStringLiteral("gif"), QStringLiteral("tif"),
            QStringLiteral("tiff"), QStringLiteral("pdf"), QStringLiteral("dxf")};
}

QString plan_import_filter(const QString& label)
{
    QStringList patterns;
    for (const QString& ext : plan_import_extensions())
        patterns << QStringLiteral("*.") + ext;
    return label + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

// The comparison is case-sensitive and expects no dot, so callers pass the suffix in lower case.
bool is_raster_plan_extension(const QString& ext)
{
    static const QStringList raster = {QStringLiteral("png"), QStringLiteral("jpg"),
                                       QStringLiteral("jpeg"), QStringLiteral("bmp"),
                                       QStringLiteral("gif"), QStringLiteral("tif"),
                                       QStringLiteral("tiff")};
    return raster.contains(ext);
}

std::optional<Plan> plan_from_file(const QString& path, QString* error, const QString& lang,
                                   DxfDrawing* drawing_read)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = path + QStringLiteral(": ") + f.errorString();
        return std::nullopt;
    }
    const QByteArray bytes = f.readAll();
    // readAll returns whatever it got before a failure, so only this check tells a partly read
    // file from a whole one.
    if (f.error() != QFileDevice::NoError) {
        if (error)
            *error = path + QStringLiteral(": ") + f.errorString();
        return std::nullopt;
    }
    Plan plan(file_stem(path));
    const QString ext = QFileInfo(path).suffix().toLower();
    // The bytes are stored as they are, without being decoded, so a damaged picture is not noticed
    // here. An extension that is neither raster nor dxf, pdf included, gives a sheet with no
    // picture or drawing data.
    if (is_raster_plan_extension(ext))
        plan.image_data = bytes.toBase64();
    else if (ext == QLatin1String("dxf")) {
        // Read before it becomes a sheet: a drawing that cannot be shown changes nothing.
        QString why;
        auto drawing = read_dxf_drawing(bytes, &why, {}, lang);
        if (!drawing) {
            if (error)
                *error = path + QStringLiteral(": ") + why;
            return std::nullopt;
        }
        set_up_new_dxf_sheet(plan, *drawing);
        plan.dxf_data = bytes.toBase64();
        // Hands over the parsed drawing to spare the caller a second read. It comes last because
        // the move empties the drawing that the sheet setup needs.
        if (drawing_read)
            *drawing_read = std::move(*drawing);
    }
    return plan;
}

QString add_plan_to_project(Project& project, Plan plan)
{
    // Taken before the plan is moved into the project.
    const QString id = plan.id;
    project.plans.insert(std::move(plan));
    project.plan_order.append(id);
    // Only fills an empty choice: adding a sheet never switches away from the active one.
    if (!project.active_plan_id)
        project.active_plan_id = id;
    return id;
}

// Returns how many surfaces went with the sheet. Surfaces without geometry belong to no sheet and
// stay. If the removed sheet was active, the project is left with no active sheet rather than
// moved to a neighbour.
int remove_plan_and_elements(Project& project, const QString& plan_id)
{
    auto& s = project.surfaces;
    const auto before = s.size();
    s.erase(std::remove_if(s.begin(), s.end(),
                           [&](const Surface& e) {
                               return e.geometry && e.geometry->source == plan_id;
                           }),
            s.end());
    project.plans.erase(plan_id);
    project.plan_order.removeAll(plan_id);
    if (project.active_plan_id == plan_id)
        project.active_plan_id.reset();
    return int(before - s.size());
}

std::optional<QString> duplicate_plan(Project& project, const QString& plan_id,
                                      const QString& name_suffix)
{
    const Plan* old = project.plans.find(plan_id);
    if (!old)
        return std::nullopt;
    // Fields are copied one by one onto a fresh plan, which has its own id, so a field added to
    // Plan has to be added here too. All reads through old come before the insert, which could
    // move the stored plans.
    Plan copy(old->name + name_suffix, old->filepath);
    copy.image_data = old->image_data;
    copy.dxf_data = old->dxf_data;
    copy.pdf_page = old->pdf_page;
    copy.scale_m_per_pixel = old->scale_m_per_pixel;
    copy.offset_x = old->offset_x;
    copy.offset_y = old->offset_y;
    copy.zoom = old->zoom;
    copy.rotation_deg = old->rotation_deg;
    copy.pdf_dpi = old->pdf_dpi;
    copy.pdf_source = old->pdf_source;
    copy.pdf_segments = old->pdf_segments;
    copy.dxf_placement = old->dxf_placement;
    copy.dxf_hidden_layers = old->dxf_hidden_layers;
    copy.facade_orientation = old->facade_orientation;
    const QString new_id = copy.id;
    project.plans.insert(std::move(copy));
    project.plan_order.append(new_id);

    // Work on a snapshot of the sources: copies are appended while we go, so that every new
    // family code is drawn with the earlier copies already in the project.
    std::vector<Surface> sources;
    for (const Surface& s : project.surfaces)
        if (s.geometry && s.geometry->source == plan_id && !is_openings_bridge(s))
            sources.push_back(s);

    QHash<QString, QString> family_codes; // old family code -> new code
    QHash<QString, QString> new_ids;      // old element id -> id of its copy
    std::vector<std::pair<QString, std::optional<QString>>> parents; // copy id, old parent id
    for (const Surface& src : sources) {
        const QString prefix = src.code.section(QLatin1Char('-'), 0, 0);
        const QString family = src.family_code();
        // Surfaces of one family share one new code: the first one met draws it with the prefix
        // before the first dash ("ME" for "ME-01"), and the later ones reuse it.
        auto it = family_codes.find(family);
        if (it == family_codes.end())
            it = family_codes.insert(family, next_cecb_code(project, prefix));
        Surface c = src.clone();
        c.geometry->source = new_id;
        c.geometry->label = *it;
        c.code = *it;
        c.original_code = *it;
        // The parent's copy may not exist yet, as a child can come before its parent in the list;
        // links are restored in the loop below.
        c.parent_id.reset();
        new_ids.insert(src.id, c.id);
        parents.emplace_back(c.id, src.parent_id);
        project.surfaces.push_back(std::move(c));
    }
    // Points each copy at the copy of its old parent. A parent that was not duplicated, such as
    // one on another sheet, leaves the copy without a parent rather than tied to the original.
    for (const auto& [copy_id, old_parent] : parents) {
        if (!old_parent || !new_ids.contains(*old_parent))
            continue;
        if (Surface* c = project.get_surface_by_id(copy_id))
            c->parent_id = new_ids.value(*old_parent);
    }
    return new_id;
}

} // namespace veltrac
