/*
 * Owns the open project and turns edits, undo steps, saves and swaps into signals for the views. A
 * recorded edit pushes a snapshot into the history, sets the modified flag and then emits what
 * changed. Opening, replacing, undo and redo all go through _replace, which swaps the project
 * pointer and announces it, so references taken from project() do not survive these calls.
 */
#include "project_document.h"

#include "shell_rules.h"

#include <utility>

namespace veltrac {

ProjectDocument::ProjectDocument(std::unique_ptr<Project> project, QObject* parent)
    : QObject(parent), project_(std::move(project))
{
    if (!project_)
        project_ = std::make_unique<Project>(QStringLiteral("Nouveau projet"));
    history_.reset(*project_);
}

ProjectDocument::~ProjectDocument() = default;

void ProjectDocument::set_file_path(std::optional<QString> path)
{
    if (file_path_ == path)
        return;
    file_path_ = std::move(path);
    emit file_path_changed();
}

void ProjectDocument::set_modified(bool modified)
{
    if (project_->modified == modified)
        return;
    project_->modified = modified;
    emit modified_changed(modified);
}

void ProjectDocument::record(Change change, const QString& plan_id)
{
    // The snapshot is taken before the flag is set, so one pushed from an unmodified project can
    // hold modified == false; _restore therefore has to set the flag itself.
    history_.push(*project_);
    set_modified(true);
    switch (change) {
    case Change::Elements:
        emit elements_changed(plan_id);
        break;
    case Change::Plans:
        emit plans_changed();
        break;
    case Change::Scale:
        emit scale_changed(plan_id);
        break;
    case Change::Other:
        break;
    }
}

void ProjectDocument::record_elements(const QStringList& plan_ids)
{
    history_.push(*project_);
    set_modified(true);
    // For the sheets a, b, a this emits once for a and once for b, after a single history step.
    QStringList sheets = plan_ids;
    sheets.removeDuplicates();
    if (sheets.isEmpty())
        sheets << QString();
    for (const QString& plan_id : sheets)
        emit elements_changed(plan_id);
}

void ProjectDocument::_replace(std::unique_ptr<Project> project, Replacement how)
{
    const bool was_modified = project_->modified;
    // Listeners still hold the previous project while they move to the new one.
    std::unique_ptr<Project> previous = std::exchange(project_, std::move(project));
    emit project_replaced(how);
    // The new project brings its own flag, so set_modified() would find nothing to change.
    // Comparing with the value read before the swap is what lets listeners hear of the difference.
    if (project_->modified != was_modified)
        emit modified_changed(project_->modified);
}

void ProjectDocument::open(std::unique_ptr<Project> project, std::optional<QString> path)
{
    set_file_path(std::move(path));
    _replace(std::move(project), Replacement::Opened);
    history_.reset(*project_);
}

void ProjectDocument::replace(std::unique_ptr<Project> project)
{
    _replace(std::move(project), Replacement::Restored);
}

void ProjectDocument::_restore(std::optional<Project> project)
{
    if (!project)
        return;
    project->modified = true;
    _replace(std::make_unique<Project>(std::move(*project)), Replacement::Restored);
}

bool ProjectDocument::undo()
{
    std::optional<Project> top = history_.undo();
    const bool restored = top.has_value();
    _restore(std::move(top));
    return restored;
}

bool ProjectDocument::redo()
{
    std::optional<Project> top = history_.redo();
    const bool restored = top.has_value();
    _restore(std::move(top));
    return restored;
}

void ProjectDocument::mark_saved(const QString& path)
{
    const QString name = file_stem(path);
    // Compared before either field is overwritten. Both are set directly instead of through
    // set_file_path, so a save emits file_path_changed at most once, and only after the modified
    // flag is cleared.
    const bool named_anew = file_path_ != path || project_->name != name;
    project_->name = name;
    file_path_ = path;
    set_modified(false);
    if (named_anew)
        emit file_path_changed();
}

Project ProjectDocument::project_for_file() const
{
    Project copy = *project_;
    QSet<QString> placeholders = placeholder_plans_;
    if (!home_plan_id_.isEmpty())
        placeholders.insert(home_plan_id_);
    for (const QString& id : placeholders) {
        copy.plans.erase(id);
        copy.plan_order.removeAll(id);
        // The active id must not name a sheet that was just erased from the copy.
        if (copy.active_plan_id == id)
            copy.active_plan_id.reset();
    }
    return copy;
}

} // namespace veltrac
