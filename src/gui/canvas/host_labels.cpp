// The labels of a wall or roof keep clear of the openings drawn over it.

#include "canvas_view.h"

#include <QHash>
#include <QSet>

namespace veltrac {

void CanvasView::_keep_host_labels_clear(const Surface* changed)
{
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
    for (const Surface& s : project_->surfaces) {
        if (!s.parent_id || !s.geometry || s.geometry->source != plan_id_)
            continue;
        if (changed && !hosts.contains(*s.parent_id))
            continue;
        const ElementItem* e = labels_->element_item_of(s);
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
        ElementItem* e = labels_->element_item_of(element);
        if (!e)
            return;
        std::vector<ElementItem::Neighbour> neighbours;
        for (const Opening& o : openings.value(element.id))
            neighbours.push_back(o.shape);
        if (element.parent_id)
            for (const Opening& o : openings.value(*element.parent_id))
                if (o.id != element.id) {
                    neighbours.push_back(o.shape);
                    neighbours.back().sibling = true;
                }
        e->set_keep_clear(std::move(neighbours));
    };
    auto on_sheet = [&](const Surface* s) {
        return s && s->geometry && s->geometry->source == plan_id_;
    };
    if (changed) {
        for (const QString& id : hosts) {
            if (const Surface* host = project_->get_surface_by_id(id); on_sheet(host))
                hand(*host);
            for (const Opening& o : openings.value(id))
                if (const Surface* child = project_->get_surface_by_id(o.id); on_sheet(child))
                    hand(*child);
        }
        return;
    }
    for (Surface* s : sheet_surfaces())
        if (openings.contains(s->id) || (s->parent_id && openings.contains(*s->parent_id)))
            hand(*s);
}

} // namespace veltrac
