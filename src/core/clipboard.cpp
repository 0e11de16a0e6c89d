/*
 * Copies an element with everything below it and pastes the group into a plan, moved so that the
 * root's centroid lands on the target. Entries remember the original ids; paste uses them to
 * refresh the data from the project and to rebuild the parent links among the copies.
 */
#include "clipboard.h"

#include "cecb_config.h"

#include <QHash>

namespace veltrac {

// Walks all levels with an explicit stack and leaves out the starting element. The pointers refer
// into project.surfaces and are valid only until that vector changes.
std::vector<const Surface*> _collect_descendants(const Project& project, const QString& surface_id)
{
    std::vector<const Surface*> result;
    QStringList stack{surface_id};
    while (!stack.isEmpty()) {
        const QString id = stack.takeLast();
        for (const Surface& s : project.surfaces) {
            if (s.parent_id && *s.parent_id == id) {
                result.push_back(&s);
                stack.push_back(s.id);
            }
        }
    }
    return result;
}

void Clipboard::copy_surface(const Project& project, const Surface& surface)
{
    entries_.clear();
    // The root must come first: paste takes its anchor from the front entry.
    entries_.push_back({surface.id, surface.parent_id, surface});
    for (const Surface* d : _collect_descendants(project, surface.id))
        entries_.push_back({d->id, d->parent_id, *d});
}

Clipboard::PasteResult Clipboard::paste(Project& project, const QString& plan_id, Point target)
{
    PasteResult result;
    if (entries_.empty())
        return result;

    // Follow the live elements where they still exist.
    for (ClipboardEntry& e : entries_)
        if (const Surface* live = project.get_surface_by_id(e.original_id))
            e.data = *live;

    // A root without geometry leaves the reference at (0, 0), so the target itself becomes the
    // offset.
    Point ref{};
    if (entries_.front().data.geometry)
        ref = entries_.front().data.geometry->get_centroid();
    const double dx = target.x - ref.x;
    const double dy = target.y - ref.y;

    std::vector<QString> codes;
    codes.reserve(entries_.size());
    for (const ClipboardEntry& e : entries_)
        codes.push_back(next_cecb_code(project, e.data.code.section(QLatin1Char('-'), 0, 0)));

    QHash<QString, QString> new_id_of;
    std::vector<Surface> added;
    added.reserve(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const ClipboardEntry& e = entries_[i];
        Surface s = e.data.clone();
        Geometry g;
        g.source = plan_id;
        // Missing points are kept as gaps, so the outline keeps its breaks.
        if (e.data.geometry) {
            g.type = e.data.geometry->type;
            g.is_rectangle = e.data.geometry->is_rectangle;
            for (const auto& p : e.data.geometry->points)
                g.points.push_back(p ? std::optional<Point>(Point{p->x + dx, p->y + dy})
                                     : std::nullopt);
        }
        g.label = codes[i];
        s.geometry = std::move(g);
        s.code = codes[i];
        s.original_code = codes[i];
        s.parent_id.reset();
        new_id_of.insert(e.original_id, s.id);
        added.push_back(std::move(s));
    }
    // Runs after all new ids are known, so entry order does not matter; starting at 1 leaves the
    // root without a parent.
    for (std::size_t i = 1; i < entries_.size(); ++i) {
        const auto& parent = entries_[i].parent_id;
        if (parent && new_id_of.contains(*parent))
            added[i].parent_id = new_id_of.value(*parent);
    }
    for (Surface& s : added) {
        result.has_opening = result.has_opening || s.kind == SurfaceKind::Ouverture;
        result.new_ids << s.id;
        project.surfaces.push_back(std::move(s));
    }
    return result;
}

} // namespace veltrac
