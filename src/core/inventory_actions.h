#pragma once
// The rules behind the inventory's actions that need no widget: which elements may become a
// parent, what attaching and detaching does to an element, and what a deletion asks and removes.
// Elements are named by id throughout, so callers never hold pointers into a project that the
// next change may move.

#include "models.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace veltrac {

// True when some element has this one as its parent.
bool has_children(const Project& project, const QString& surface_id);
// The elements whose parent is this one, in project order.
std::vector<const Surface*> children_of(const Project& project, const QString& parent_id);
// The sheets these elements lie on, each once, in the order of the ids; ids of elements no
// longer present or drawn on no sheet add none.
QStringList sheets_of(const Project& project, const QStringList& element_ids);
// True for the computed openings bridge ("PCl-0") alone.
bool is_opening_thermal_bridge(const Project& project, const QStringList& element_ids);

// What the "include in" submenu offers for a set of elements.
struct ParentMenuModel {
    bool empty = true;          // no entry at all (no elements, no canvas, or a parent as first)
    QStringList candidate_ids;  // one entry per candidate, in project order
    QString disabled_entry;     // shown, greyed, when there is no candidate; empty otherwise
};
ParentMenuModel parent_menu_model(const Project& project, const QStringList& element_ids,
                                  const std::optional<QString>& active_plan_id);
// "Mu-1 – Mur": the entry of a candidate parent.
QString parent_entry_text(const Surface& candidate);

// Attaches the elements to a parent (no value: detaches them). Attaching copies the parent's
// orientation and next-room temperature; detaching resets walls, roofs, floors and openings
// to their kind's default type with its catalogue values (b forced) and its label in `lang`.
// SRE zones and bridges only lose their parent. An element is never attached to itself or to
// one of its own descendants. Returns the ids of the elements changed.
QStringList assign_parent(Project& project, const QStringList& element_ids,
                          const std::optional<QString>& new_parent_id, const QString& lang);

// A deletion as the user will be asked about it, before anything is removed.
struct DeletionPlan {
    enum class Question { None, Confirm, YesNoCancel };
    Question question = Question::None;
    QString title;              // translated
    QString message;            // translated, placeholders filled
    QStringList delete_ids;     // removed once confirmed
    QStringList children_ids;   // removed on "yes", detached on "no" (YesNoCancel only)
    bool delete_all = false;
};

// The delete button: the selected group, else the selected element, else everything.
// Ids that no longer name an element are ignored.
DeletionPlan plan_delete_selected(const Project& project, const QStringList& selected_group,
                                  const std::optional<QString>& selected_element,
                                  const QString& lang);
// The row menu's delete entries; nullopt for an empty list.
std::optional<DeletionPlan> plan_delete_group(const Project& project, const QStringList& group,
                                              const QString& lang);

enum class DeleteAnswer { Yes, No, Cancel };

// What to do once answered; `proceed` false means stop with the project untouched.
struct DeletionDecision {
    bool proceed = false;
    QStringList delete_ids;
    QStringList detach_ids;
};
DeletionDecision decide_deletion(const DeletionPlan& plan, DeleteAnswer answer);

struct RemovalResult {
    QStringList removed_ids;
    bool opening_removed = false;
};
// Detaches, then removes (each once, where still present). Elements left with a parent that
// was removed lose that link, so no element points at a missing parent.
RemovalResult apply_deletion(Project& project, const DeletionDecision& decision);

} // namespace veltrac
