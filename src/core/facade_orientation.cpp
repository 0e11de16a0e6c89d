/*
 * Decides which surfaces of a plan take the sheet's orientation, and writes an orientation to
 * chosen surfaces while keeping each family uniform. The ids listed by elements_facing_otherwise
 * can go to apply_facade_orientation, which does not check the kind or plan of a surface again.
 * That function first counts and groups over the whole project and only then writes, so its counts
 * describe the families as they were before the change.
 */
#include "facade_orientation.h"

#include "cecb_config.h"
#include "families.h"

#include <QHash>

namespace veltrac {

namespace {

bool is_tremie(const Surface& s)
{
    return s.xml_type && *s.xml_type == QStringLiteral("Trémie");
}

bool on_plan(const Surface& s, const QString& plan_id)
{
    return s.geometry && s.geometry->source == plan_id;
}

// A null original_code leaves the surface identified by its code alone. The geometry label is kept
// equal to the code.
void set_family_code(Surface& s, const QString& code, std::optional<QString> original_code)
{
    s.code = code;
    s.original_code = std::move(original_code);
    if (s.geometry)
        s.geometry->label = code;
}

} // namespace

bool takes_facade_orientation(const Surface& surface)
{
    return (surface.kind == SurfaceKind::Mur || surface.kind == SurfaceKind::Ouverture)
        && !is_tremie(surface);
}

std::optional<Orientation> initial_facade_orientation(const Plan* plan,
                                                      std::optional<SurfaceKind> kind)
{
    if (!plan || !plan->facade_orientation)
        return std::nullopt;
    const SurfaceKind k = kind.value_or(SurfaceKind::Mur); // the dialog's first kind
    if (k != SurfaceKind::Mur && k != SurfaceKind::Ouverture)
        return std::nullopt;
    return plan->facade_orientation;
}

QStringList elements_facing_otherwise(const Project& project, const QString& plan_id,
                                      Orientation orientation)
{
    QStringList ids;
    for (const Surface& s : project.surfaces)
        if (on_plan(s, plan_id) && takes_facade_orientation(s) && s.orientation != orientation)
            ids << s.id;
    return ids;
}

int apply_facade_orientation(Project& project, const QStringList& element_ids,
                             Orientation orientation)
{
    // Members per family key (joined to the kind: a wall and a window never share a family).
    const auto key_of = [](const Surface& s) {
        return s.family_code() + QLatin1Char('\n') + kind_value(s.kind);
    };
    QHash<QString, int> members;
    QHash<QString, QStringList> changing;
    // QHash iterates in no fixed order, so families are handled in the order their first chosen
    // member appears in the project.
    QStringList order;
    for (const Surface& s : project.surfaces) {
        const QString key = key_of(s);
        ++members[key];
        if (element_ids.contains(s.id)) {
            if (!changing.contains(key))
                order << key;
            changing[key] << s.id;
        }
    }
    int changed = 0;
    for (const QString& key : order) {
        const QStringList& ids = changing[key];
        // Elements without a code share no family, whatever the key says.
        const bool whole_family = members.value(key) == ids.size() || key.startsWith(QLatin1Char('\n'));
        QString fresh;
        // With five members and two of them chosen, 2 differs from 5, so those two move to a fresh
        // code. The previous family has already been rewritten by now, so this search runs on a
        // project that holds the codes given so far.
        if (!whole_family)
            if (const Surface* first = project.get_surface_by_id(ids.first()))
                fresh = next_cecb_code(project, code_prefix(first->family_code()));
        for (const QString& id : ids) {
            Surface* s = project.get_surface_by_id(id);
            if (!s)
                continue;
            s->orientation = orientation;
            if (!whole_family)
                set_family_code(*s, fresh,
                                ids.size() > 1 ? std::optional<QString>(fresh) : std::nullopt);
            ++changed;
        }
    }
    return changed;
}

} // namespace veltrac
