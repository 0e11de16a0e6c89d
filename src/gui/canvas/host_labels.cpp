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
    QHash<QString, std::vector<ElementItem::Neighbour>> openings;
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
        openings[*s.parent_id].push_back(std::move(n));
    }
    auto hand = [&](const Surface& host) {
        if (ElementItem* e = labels_->element_item_of(host))
            e->set_keep_clear(openings.take(host.id));
    };
    if (changed) {
        for (const QString& id : hosts)
            if (const Surface* host = project_->get_surface_by_id(id);
                host && host->geometry && host->geometry->source == plan_id_)
                hand(*host);
        return;
    }
    for (Surface* s : sheet_surfaces())
        if (openings.contains(s->id))
            hand(*s);
}

} // namespace veltrac
