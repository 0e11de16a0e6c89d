// The labels of a wall or roof keep clear of the openings drawn over it.

#include "canvas/canvas_labels.h"
#include "canvas_view.h"

#include <QHash>
#include <QSet>

namespace veltrac {

// While a hold is on, the notice is dropped and not queued; the pass run when the hold ends makes
// up for it.
void CanvasLabels::element_labels_changed(const Surface& surface)
{
    if (!host_labels_held_)
        keep_host_labels_clear(&surface);
}

// Ending the hold runs one pass over the whole sheet, whether or not a label changed meanwhile.
// The flag is a plain switch and not a count, so with nested holds the first release ends them
// all.
void CanvasLabels::hold_host_labels(bool hold)
{
    host_labels_held_ = hold;
    if (!hold)
        keep_host_labels_clear(nullptr);
}

// Works in two steps: collect the outlines and labels of the openings by parent, then hand them
// out as neighbours. A null argument covers the whole sheet. For a window W in wall A that also
// holds door D, the hosts are W and A, so A, W and D get new neighbours and other walls are left
// alone.
void CanvasLabels::keep_host_labels_clear(const Surface* changed)
{
    Project& project = canvas_.project();
    const QString& plan_id = canvas_.plan_id();
    QSet<QString> hosts;
    if (changed) {
        hosts.insert(changed->id);
        if (changed->parent_id)
            hosts.insert(*changed->parent_id);
    }
    struct Opening {
        QString id;
        ElementItem::Neighbour shape;
    };
    QHash<QString, std::vector<Opening>> openings; // by the wall they are drawn over
    for (const Surface& s : project.surfaces) {
        if (!s.parent_id || !s.geometry || s.geometry->source != plan_id)
            continue;
        if (changed && !hosts.contains(*s.parent_id))
            continue;
        const ElementItem* e = element_item_of(s);
        if (!e || e->polygon().isEmpty())
            continue;
        ElementItem::Neighbour n{e->polygon(), {}};
        for (const ElementItem::Label& l : e->labels())
            if ((l.role == ElementItem::Code && l.segment.isNull()) || l.role == ElementItem::Area
                || l.role == ElementItem::Segment)
                n.labels.push_back(l);
        openings[*s.parent_id].push_back({s.id, std::move(n)});
    }
    // A wall keeps clear of its openings; an opening's lengths keep clear of the labels of the
    // other openings of its wall.
    auto hand = [&](const Surface& element) {
        ElementItem* e = element_item_of(element);
        if (!e)
            return;
        // The list is built afresh and handed over even when empty, so a wall that has lost its
        // last opening is told to drop the old neighbours.
        std::vector<ElementItem::Neighbour> neighbours;
        for (const Opening& o : openings.value(element.id))
            neighbours.push_back(o.shape);
        // The opening itself is left out, or it would have to keep clear of its own outline. The
        // sibling mark tells these neighbours from openings drawn over the element.
        if (element.parent_id)
            for (const Opening& o : openings.value(*element.parent_id))
                if (o.id != element.id) {
                    neighbours.push_back(o.shape);
                    neighbours.back().sibling = true;
                }
        e->set_keep_clear(std::move(neighbours));
    };
    auto on_sheet = [&](const Surface* s) {
        return s && s->geometry && s->geometry->source == plan_id;
    };
    if (changed) {
        for (const QString& id : hosts) {
            if (const Surface* host = project.get_surface_by_id(id); on_sheet(host))
                hand(*host);
            for (const Opening& o : openings.value(id))
                if (const Surface* child = project.get_surface_by_id(o.id); on_sheet(child))
                    hand(*child);
        }
        return;
    }
    for (const Surface& s : project.surfaces)
        if (on_sheet(&s)
            && (openings.contains(s.id) || (s.parent_id && openings.contains(*s.parent_id))))
            hand(s);
}

} // namespace veltrac
