#pragma once
// The open project as the window edits it: the project, its undo history, its file path and
// modified mark, the element clipboard and the home tab's placeholder sheets. Every change
// reaches the file through here, so recording the step, marking the project modified and telling
// the views what changed never part: the title, the inventory and the status bar listen to these
// signals instead of being refreshed by each command.

#include "clipboard.h"
#include "models.h"
#include "undo_history.h"

#include <QObject>
#include <QSet>

#include <memory>
#include <optional>

namespace veltrac {

class ProjectDocument : public QObject {
    Q_OBJECT
public:
    // What one recorded change touched; `Other` only marks the project modified.
    enum class Change { Other, Elements, Plans, Scale };
    Q_ENUM(Change)
    // How the whole project came to be replaced: opened (new, open, a recovery copy; the
    // history starts again) or restored (undo, redo, a project handed in; the history stays).
    enum class Replacement { Opened, Restored };
    Q_ENUM(Replacement)

    explicit ProjectDocument(std::unique_ptr<Project> project, QObject* parent = nullptr);
    ~ProjectDocument() override;

    Project& project() { return *project_; }
    const Project& project() const { return *project_; }

    const std::optional<QString>& file_path() const { return file_path_; }
    void set_file_path(std::optional<QString> path);

    bool modified() const { return project_->modified; }
    void set_modified(bool modified);

    // Records the project as it is now as one undo step after the caller changed it, marks it
    // modified and says what changed (`plan_id` names the sheet of the elements or the scale;
    // empty when several sheets changed their scale).
    void record(Change change = Change::Other, const QString& plan_id = {});
    // The same for a change of the elements of several sheets: one undo step, and
    // `elements_changed` once for each sheet named (with no sheet named, once with none).
    void record_elements(const QStringList& plan_ids);

    // Makes another project the current one. The previous one lives until every listener of
    // `project_replaced` has left it. Opening starts the history again once the listeners have
    // made the project whole (a home placeholder, the window's theme).
    void open(std::unique_ptr<Project> project, std::optional<QString> path);
    void replace(std::unique_ptr<Project> project);
    // Starts the history again at the project as it is now.
    void reset_history() { history_.reset(*project_); }

    bool can_undo() const { return history_.can_undo(); }
    bool can_redo() const { return history_.can_redo(); }
    const UndoHistory& history() const { return history_; }
    // False when there was nothing to undo or redo. The restored project is modified.
    bool undo();
    bool redo();

    // After a successful save under `path`: the project takes the file's name, unmodified.
    void mark_saved(const QString& path);

    Clipboard& clipboard() { return clipboard_; }

    // The home tab's placeholder sheet and the earlier ones since the last new or open; history
    // records may hold them, the file never does.
    QSet<QString>& placeholder_plans() { return placeholder_plans_; }
    const QString& home_plan_id() const { return home_plan_id_; }
    void set_home_plan_id(const QString& id) { home_plan_id_ = id; }
    // The project as a file holds it: without the placeholder sheets.
    Project project_for_file() const;

signals:
    // Empty `plan_id`: elements that lie on no sheet changed.
    void elements_changed(const QString& plan_id);
    // Sheets added, removed, renamed or reordered.
    void plans_changed();
    void scale_changed(const QString& plan_id);
    void project_replaced(veltrac::ProjectDocument::Replacement how);
    void modified_changed(bool modified);
    // The file path, or the project name it gives, changed.
    void file_path_changed();

private:
    void _replace(std::unique_ptr<Project> project, Replacement how);
    void _restore(std::optional<Project> project);

    std::unique_ptr<Project> project_;
    std::optional<QString> file_path_;
    UndoHistory history_;
    Clipboard clipboard_;
    QSet<QString> placeholder_plans_;
    QString home_plan_id_;
};

} // namespace veltrac
