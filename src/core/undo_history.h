#pragma once
// The undo and redo history of the one current project, owned by the main window.
//
// A snapshot holds what the project file holds, as immutable pieces shared between snapshots:
// an element, dimension or plan that did not change since the previous snapshot is not stored
// again, and the plans' embedded Base64 texts are shared with the live plans (QByteArray is
// implicitly shared). A snapshot therefore costs memory in proportion to what changed, and
// never a copy of the images. Run-time state (locks, background flags, canvas items, decoded
// images) is not part of a snapshot, so a restored project starts without it.

#include "models.h"

#include <memory>
#include <vector>

namespace veltrac {

// One recorded state of a project.
class ProjectSnapshot {
public:
    // Records `project`, reusing the unchanged pieces of `previous` when given.
    static ProjectSnapshot take(const Project& project, const ProjectSnapshot* previous = nullptr);

    // A new project as it was recorded, rebuilt by the same rules as a project read from a
    // file; `modified` is not set.
    Project restore() const;

    std::size_t surface_count() const { return surface_count_; }
    // The stored element at `index`; a test can see whether two snapshots share it.
    const Surface* surface_record(std::size_t index) const;

private:
    // Elements are kept in fixed-size chunks, and a chunk whose elements did not change is
    // shared as a whole: a snapshot after a one-element change then costs a few kilobytes.
    static constexpr std::size_t CHUNK = 64;
    using SurfaceChunk = std::vector<std::shared_ptr<const Surface>>;
    std::vector<std::shared_ptr<const Surface>> flat_surfaces() const;

    QString name_;
    QString cecb_version_;
    QString theme_;
    std::optional<QString> active_plan_id_;
    QStringList plan_order_;
    std::vector<std::shared_ptr<const Plan>> plans_;
    std::vector<std::shared_ptr<const SurfaceChunk>> surfaces_;
    std::size_t surface_count_ = 0;
    std::vector<std::shared_ptr<const Dimension>> dimensions_;
};

// Two stacks of snapshots. The undo stack never becomes empty once reset: its bottom is the
// state at start-up, after a new project or after opening a file; its top is the state after
// the last recorded change. There is no size limit.
class UndoHistory {
public:
    // Starts again with `project` as the only record (start-up, new project, open).
    void reset(const Project& project);
    // Records the project after a change and empties the redo stack.
    void push(const Project& project);

    bool can_undo() const { return undo_.size() > 1; }
    bool can_redo() const { return !redo_.empty(); }
    // Moves the top record to the redo stack and returns the project of the new top, marked
    // as modified; no value when there is nothing to undo.
    std::optional<Project> undo();
    // Moves the top of the redo stack back and returns its project, marked as modified; no
    // value when there is nothing to redo.
    std::optional<Project> redo();

    std::size_t undo_size() const { return undo_.size(); }
    std::size_t redo_size() const { return redo_.size(); }

private:
    Project _restore_top() const;

    std::vector<ProjectSnapshot> undo_;
    std::vector<ProjectSnapshot> redo_;
};

} // namespace veltrac
