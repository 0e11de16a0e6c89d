/*
 * Works out what the inventory's attach and delete commands may do and carries them out on the
 * project. The menu, attach and planning functions first reduce the ids they get to those that
 * still name an element. A deletion runs in three steps: a plan function collects ids and the
 * question without changing anything, decide_deletion combines the plan with the answer, and
 * apply_deletion edits the project. For attaching, parent_menu_model lists candidates and
 * assign_parent sets the link, with its own check against loops.
 */
#include "inventory_actions.h"

#include "cecb_config.h"
#include "i18n.h"
#include "openings_bridge.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace veltrac {

namespace {

bool is_envelope_part(SurfaceKind kind)
{
    return kind == SurfaceKind::Mur || kind == SurfaceKind::Toit || kind == SurfaceKind::Plancher;
}

// The ids that still name an element, in the given order, each once.
QStringList present_ids(const Project& project, const QStringList& ids)
{
    // Ids a, b, a and one that names nothing give a, b. Callers dereference get_surface_by_id on
    // the result without a null check, which holds only while no element is removed in between.
    QStringList out;
    for (const QString& id : ids)
        if (!out.contains(id) && project.get_surface_by_id(id))
            out << id;
    return out;
}

QString codes_joined(const std::vector<const Surface*>& surfaces)
{
    QStringList codes;
    for (const Surface* s : surfaces)
        codes << s->code;
    return codes.join(QStringLiteral(", "));
}

// True when `candidate` is `element` or lies inside it, however deep.
bool is_within(const Project& project, const Surface& candidate, const QString& element_id)
{
    const Surface* s = &candidate;
    // The walk starts at the candidate, so an element counts as within itself. The depth limit
    // ends it when parent links already form a loop.
    for (std::size_t depth = 0; s && depth <= project.surfaces.size(); ++depth) {
        if (s->id == element_id)
            return true;
        s = s->parent_id ? project.get_surface_by_id(*s->parent_id) : nullptr;
    }
    return false;
}

} // namespace

bool has_children(const Project& project, const QString& surface_id)
{
    return std::any_of(project.surfaces.begin(), project.surfaces.end(),
                       [&](const Surface& s) { return s.parent_id && *s.parent_id == surface_id; });
}

std::vector<const Surface*> children_of(const Project& project, const QString& parent_id)
{
    // The pointers reach into project.surfaces, so use them before elements are added or removed
    // there.
    std::vector<const Surface*> out;
    for (const Surface& s : project.surfaces)
        if (s.parent_id && *s.parent_id == parent_id)
            out.push_back(&s);
    return out;
}

QStringList sheets_of(const Project& project, const QStringList& element_ids)
{
    QStringList sheets;
    for (const QString& id : element_ids) {
        const Surface* s = project.get_surface_by_id(id);
        if (s && s->geometry && !s->geometry->source.isEmpty() && !sheets.contains(s->geometry->source))
            sheets << s->geometry->source;
    }
    return sheets;
}

bool is_opening_thermal_bridge(const Project& project, const QStringList& element_ids)
{
    if (element_ids.size() != 1)
        return false;
    const Surface* s = project.get_surface_by_id(element_ids.front());
    return s && s->cecb_class == QStringLiteral("ThermalBridgeLinear")
        && s->code == QLatin1String("PCl-0");
}

ParentMenuModel parent_menu_model(const Project& project, const QStringList& element_ids,
                                  const std::optional<QString>& active_plan_id)
{
    ParentMenuModel model;
    const QStringList ids = present_ids(project, element_ids);
    if (ids.isEmpty() || !active_plan_id)
        return model;
    // The first present element alone sets the rules: its kind decides which candidates fit,
    // whatever the other elements are.
    const Surface& ref = *project.get_surface_by_id(ids.front());
    // A parent cannot itself be placed inside another element.
    if (has_children(project, ref.id))
        return model;
    // From here the submenu counts as having entries. A first element that is neither envelope
    // part nor opening gets no candidates and no disabled entry.
    model.empty = false;

    const bool envelope = is_envelope_part(ref.kind);
    const bool opening = ref.kind == SurfaceKind::Ouverture;
    if (!envelope && !opening)
        return model;

    // Counted over the whole project, not just the active plan. With family codes A, A and B only
    // the element of B can be a candidate, even when the two A elements lie on different sheets.
    QHash<QString, int> family_sizes;
    for (const Surface& s : project.surfaces)
        ++family_sizes[s.family_code()];
    for (const Surface& s : project.surfaces) {
        if (family_sizes.value(s.family_code()) != 1 || !s.geometry
            || s.geometry->source != *active_plan_id)
            continue;
        // A wall, roof or floor goes only into an unselected parent of its own kind that has no
        // parent itself; an opening goes into any wall, roof or floor, nested or not.
        const bool fits = envelope
            ? s.kind == ref.kind && !ids.contains(s.id) && !s.parent_id
            : is_envelope_part(s.kind);
        if (fits)
            model.candidate_ids << s.id;
    }
    if (model.candidate_ids.isEmpty())
        model.disabled_entry = envelope ? QStringLiteral("(Aucun parent compatible)")
                                        : QStringLiteral("(Aucun parent disponible)");
    return model;
}

QString parent_entry_text(const Surface& candidate)
{
    return candidate.code + QStringLiteral(" – ") + kind_value(candidate.kind);
}

QStringList assign_parent(Project& project, const QStringList& element_ids,
                          const std::optional<QString>& new_parent_id, const QString& lang)
{
    QStringList changed;
    std::optional<Surface> parent;
    if (new_parent_id) {
        const Surface* p = project.get_surface_by_id(*new_parent_id);
        // An unknown parent id changes nothing; it is not taken as a request to detach.
        if (!p)
            return changed;
        parent = *p;
    }
    for (const QString& id : present_ids(project, element_ids)) {
        Surface& s = *project.get_surface_by_id(id);
        if (parent) {
            // A loop of parents would hide both elements from every listing.
            if (is_within(project, *parent, s.id))
                continue;
            s.parent_id = parent->id;
            s.orientation = parent->orientation;
            s.temperature_next_room = parent->temperature_next_room;
        } else {
            s.parent_id.reset();
            // SRE zones and bridges have no default type to go back to: they keep theirs.
            if (const auto type = default_xml_type_for(s.kind)) {
                // The new type must be set first because apply_cecb works on the element itself.
                // If that call fails, the old type comes back and no new label is set, but the
                // parent link stays cleared.
                const std::optional<QString> old_type = s.xml_type;
                s.xml_type = *type;
                if (apply_cecb(s, /*force_b=*/true)) {
                    if (const auto label = situation_from_xml_type(s.kind, *type, lang))
                        s.situation = *label;
                } else {
                    s.xml_type = old_type;
                }
            }
        }
        // Elements skipped by the loop check are the ones left out; a detached element is listed
        // even when its old type was put back.
        changed << id;
    }
    return changed;
}

DeletionPlan plan_delete_selected(const Project& project, const QStringList& selected_group,
                                  const std::optional<QString>& selected_element,
                                  const QString& lang)
{
    DeletionPlan plan;
    const QStringList group = present_ids(project, selected_group);
    if (!group.isEmpty()) {
        plan.delete_ids = group;
        // A group of one keeps Question::None and goes without asking, even when it has children.
        // Groups leave children_ids empty, and apply_deletion clears the links of children that
        // remain.
        if (group.size() > 1) {
            plan.question = DeletionPlan::Question::Confirm;
            plan.title = tr(lang, QStringLiteral("delete_title"));
            plan.message = tr(lang, QStringLiteral("delete_element"),
                              {{QStringLiteral("count"), static_cast<int>(group.size())},
                               {QStringLiteral("code"), project.get_surface_by_id(group.front())->code}});
        }
        return plan;
    }
    if (selected_element && project.get_surface_by_id(*selected_element)) {
        const Surface& element = *project.get_surface_by_id(*selected_element);
        plan.delete_ids = QStringList{element.id};
        const auto children = children_of(project, element.id);
        if (!children.empty()) {
            plan.question = DeletionPlan::Question::YesNoCancel;
            plan.title = tr(lang, QStringLiteral("delete_with_children_title"));
            plan.message = tr(lang, QStringLiteral("delete_with_children"),
                              {{QStringLiteral("code"), element.code},
                               {QStringLiteral("names"), codes_joined(children)}});
            for (const Surface* c : children)
                plan.children_ids << c->id;
        }
        return plan;
    }
    plan.delete_all = true;
    plan.question = DeletionPlan::Question::Confirm;
    plan.title = tr(lang, QStringLiteral("delete_title"));
    // Every sheet's elements go, so the question says how many and on how many sheets; the
    // bridge the openings make is no element the user drew.
    int count = 0;
    QSet<QString> sheets;
    for (const Surface& s : project.surfaces) {
        plan.delete_ids << s.id;
        // The openings bridge is already in delete_ids but stays out of the count: five elements,
        // one of them that bridge, give five ids and a count of 4. An element without geometry is
        // counted but adds no sheet.
        if (is_openings_bridge(s))
            continue;
        ++count;
        if (s.geometry)
            sheets.insert(s.geometry->source);
    }
    plan.message = tr(lang, QStringLiteral("delete_all"),
                      {{QStringLiteral("count"), count},
                       {QStringLiteral("sheets"), static_cast<int>(sheets.size())}});
    return plan;
}

std::optional<DeletionPlan> plan_delete_group(const Project& project, const QStringList& group,
                                              const QString& lang)
{
    const QStringList ids = present_ids(project, group);
    if (ids.isEmpty())
        return std::nullopt;
    DeletionPlan plan;
    plan.delete_ids = ids;
    std::vector<const Surface*> children;
    // Collects direct children outside the group. If the group holds A and its child B, and A also
    // has a child C, only C is listed, since B goes with the group anyway.
    for (const QString& id : ids)
        for (const Surface* c : children_of(project, id))
            if (!ids.contains(c->id)
                && std::find(children.begin(), children.end(), c) == children.end())
                children.push_back(c);
    if (!children.empty()) {
        plan.question = DeletionPlan::Question::YesNoCancel;
        plan.title = tr(lang, QStringLiteral("delete_with_children_title"));
        plan.message = tr(lang, QStringLiteral("delete_with_children"),
                          {{QStringLiteral("code"), project.get_surface_by_id(ids.back())->code},
                           {QStringLiteral("names"), codes_joined(children)}});
        for (const Surface* c : children)
            plan.children_ids << c->id;
    } else {
        // A single element is confirmed here too, while plan_delete_selected lets a group of one
        // go unasked.
        plan.question = DeletionPlan::Question::Confirm;
        plan.title = tr(lang, QStringLiteral("delete_title"));
        plan.message = tr(lang, QStringLiteral("delete_group_confirm"),
                          {{QStringLiteral("count"), static_cast<int>(ids.size())}});
    }
    return plan;
}

DeletionDecision decide_deletion(const DeletionPlan& plan, DeleteAnswer answer)
{
    DeletionDecision d;
    switch (plan.question) {
    case DeletionPlan::Question::None:
        d.proceed = true;
        break;
    case DeletionPlan::Question::Confirm:
        d.proceed = answer == DeleteAnswer::Yes;
        break;
    case DeletionPlan::Question::YesNoCancel:
        // "No" still proceeds here, because it removes the element and keeps its children; under
        // Confirm it stops just as Cancel does.
        d.proceed = answer != DeleteAnswer::Cancel;
        break;
    }
    if (!d.proceed)
        return d;
    d.delete_ids = plan.delete_ids;
    if (plan.question == DeletionPlan::Question::YesNoCancel) {
        // Only direct children are in the plan. With A holding B and B holding C, "yes" on A
        // removes A and B, and apply_deletion then clears the parent link of C.
        if (answer == DeleteAnswer::Yes)
            d.delete_ids += plan.children_ids;
        else
            d.detach_ids = plan.children_ids;
    }
    return d;
}

RemovalResult apply_deletion(Project& project, const DeletionDecision& decision)
{
    RemovalResult result;
    if (!decision.proceed)
        return result;
    for (const QString& id : decision.detach_ids)
        if (Surface* s = project.get_surface_by_id(id))
            s->parent_id.reset();

    const QSet<QString> doomed(decision.delete_ids.begin(), decision.delete_ids.end());
    QSet<QString> removed;
    auto& all = project.surfaces;
    // The partition keeps the order of the remaining elements and leaves the doomed ones intact at
    // the end, where the loop below reads their ids and kinds before the erase. removed_ids
    // therefore follows project order, not the order of the decision.
    auto keep_end = std::stable_partition(all.begin(), all.end(),
                                          [&](const Surface& s) { return !doomed.contains(s.id); });
    for (auto it = keep_end; it != all.end(); ++it) {
        result.removed_ids << it->id;
        removed.insert(it->id);
        result.opening_removed = result.opening_removed || it->kind == SurfaceKind::Ouverture;
    }
    all.erase(keep_end, all.end());
    // Catches links the decision did not list, such as children of a removed group or
    // grandchildren.
    for (Surface& s : all)
        if (s.parent_id && removed.contains(*s.parent_id))
            s.parent_id.reset();
    return result;
}

} // namespace veltrac
