/*
 * Records project states for undo and redo, storing again only what changed. take() compares the
 * live project with the previous snapshot through the same_record() overloads and reuses equal
 * pieces by pointer; stored() makes the copy for the others. restore() copies the pieces back into
 * a new project. UndoHistory moves snapshots between two stacks, and the top of the undo stack is
 * both the current state and the base for sharing with the next one, so reset() has to come before
 * the first push().
 */
#include "undo_history.h"

#include "serialization.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_map>

namespace veltrac {

namespace {

// Bitwise, so that -0.0 and 0.0 are told apart and a NaN equals itself.
bool same_real(double a, double b)
{
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

bool same_real(const std::optional<double>& a, const std::optional<double>& b)
{
    // Two empty values are equal; an empty one differs from any number, 0.0 included.
    return a.has_value() == b.has_value() && (!a || same_real(*a, *b));
}

bool same_points(const PointList& a, const PointList& b)
{
    if (a.size() != b.size())
        return false;
    // A point may be absent, and its place in the list counts: both lists need their gaps at the
    // same positions.
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].has_value() != b[i].has_value())
            return false;
        if (a[i] && !(same_real(a[i]->x, b[i]->x) && same_real(a[i]->y, b[i]->y)))
            return false;
    }
    return true;
}

bool same_geometry(const Geometry& a, const Geometry& b)
{
    // canvas_id and label_id are left out because stored() clears them; comparing them would make
    // drawn pieces look changed at every snapshot.
    return a.source == b.source && a.type == b.type && a.label == b.label
           && a.is_rectangle == b.is_rectangle && same_points(a.points, b.points);
}

bool same_ff_params(const FfParams& a, const FfParams& b)
{
    if (a.size() != b.size())
        return false;
    // Order counts: the same pairs in another order are a change.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].first != b[i].first || !same_real(a[i].second, b[i].second))
            return false;
    return true;
}

// Equal in every saved field; the run-time ones do not count.
bool same_record(const Surface& a, const Surface& b)
{
    // A newly saved field has to be added here too. If it were missing, a change to that field
    // alone would look like no change, share() would reuse the old record and undo could not bring
    // the right value back.
    return a.id == b.id && a.code == b.code && a.kind == b.kind
           && same_real(a.area_gross, b.area_gross)
           && a.geometry.has_value() == b.geometry.has_value()
           && (!a.geometry || same_geometry(*a.geometry, *b.geometry))
           && same_real(a.roof_slope_deg, b.roof_slope_deg) && a.situation == b.situation
           && a.cecb_class == b.cecb_class && a.xml_type == b.xml_type
           && same_real(a.u_value, b.u_value) && same_real(a.b_factor, b.b_factor)
           && same_real(a.temperature_next_room, b.temperature_next_room)
           && a.orientation == b.orientation && same_real(a.frame_fraction, b.frame_fraction)
           && same_ff_params(a.ff_params, b.ff_params) && a.description == b.description
           && a.parent_id == b.parent_id && a.original_code == b.original_code
           && a.show_lengths == b.show_lengths && a.show_area == b.show_area;
}

bool same_record(const Dimension& a, const Dimension& b)
{
    return same_real(a.length, b.length) && same_geometry(a.geometry, b.geometry);
}

// Embedded texts are compared by buffer first: shared ones are equal without reading 40 MB.
bool same_text(const std::optional<QByteArray>& a, const std::optional<QByteArray>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    return a->size() == b->size() && (a->constData() == b->constData() || *a == *b);
}

bool same_record(const Plan& a, const Plan& b)
{
    return a.id == b.id && a.name == b.name && a.filepath == b.filepath
           && same_text(a.image_data, b.image_data) && same_text(a.dxf_data, b.dxf_data)
           && a.pdf_page == b.pdf_page && same_real(a.scale_m_per_pixel, b.scale_m_per_pixel)
           && same_real(a.offset_x, b.offset_x) && same_real(a.offset_y, b.offset_y)
           && same_real(a.zoom, b.zoom) && a.rotation_deg == b.rotation_deg
           && a.pdf_dpi == b.pdf_dpi && a.pdf_source == b.pdf_source
           && same_text(a.pdf_segments, b.pdf_segments)
           && a.facade_orientation == b.facade_orientation;
}

// The stored form of a live piece: a copy without its run-time state.
std::shared_ptr<const Surface> stored(const Surface& s)
{
    // The fields reset here are ones same_record() ignores. Clearing them keeps a stored piece
    // independent of the moment it was taken, so reusing an older record gives the same result as
    // making a new one.
    auto copy = std::make_shared<Surface>(s);
    copy->is_locked = false;
    copy->is_background = false;
    copy->_overlay_ids.clear();
    if (copy->geometry) {
        copy->geometry->canvas_id.clear();
        copy->geometry->label_id.reset();
    }
    return copy;
}

std::shared_ptr<const Dimension> stored(const Dimension& d)
{
    auto copy = std::make_shared<Dimension>(d);
    copy->canvas_ids.clear();
    copy->geometry.canvas_id.clear();
    copy->geometry.label_id.reset();
    return copy;
}

std::shared_ptr<const Plan> stored(const Plan& p)
{
    return std::make_shared<Plan>(p);
}

// Records `live`, taking a piece from `before` when it is unchanged. Pieces are matched by
// position first (the usual case: one element changed in place), then by `key`.
template <class T, class Range, class Key>
std::vector<std::shared_ptr<const T>> share(const Range& live, std::size_t count,
                                            const std::vector<std::shared_ptr<const T>>& before,
                                            Key key)
{
    std::vector<std::shared_ptr<const T>> out;
    out.reserve(count);
    // Points into `before`, which has to stay alive and unchanged until the call returns.
    std::unordered_map<QString, const std::shared_ptr<const T>*> by_key;
    std::size_t i = 0;
    for (const T& piece : live) {
        const std::shared_ptr<const T>* match = nullptr;
        // With A, B, C before and B, C now, B meets A at position 0 and goes through the map, and
        // so does C at position 1; both records are still reused.
        if (i < before.size() && key(*before[i]) == key(piece)) {
            match = &before[i];
        } else {
            // The map is filled at the first mismatch only, so a change in place costs no hashing.
            // If a key occurs twice in `before`, the first entry is kept.
            if (by_key.empty())
                for (const auto& b : before)
                    by_key.emplace(key(*b), &b);
            const auto it = by_key.find(key(piece));
            if (it != by_key.end())
                match = it->second;
        }
        // A match by key only proposes a candidate; it is reused if the saved fields are equal
        // too. Either way one record goes out per live piece, in live order.
        out.push_back(match && same_record(**match, piece) ? *match : stored(piece));
        ++i;
    }
    return out;
}

} // namespace

ProjectSnapshot ProjectSnapshot::take(const Project& project, const ProjectSnapshot* previous)
{
    // Stands in for a missing previous snapshot, so the code below needs no null checks: nothing
    // matches and every piece is stored.
    static const ProjectSnapshot empty;
    const ProjectSnapshot& before = previous ? *previous : empty;
    ProjectSnapshot snap;
    snap.name_ = project.name;
    snap.cecb_version_ = project.cecb_version;
    snap.theme_ = project.theme;
    snap.active_plan_id_ = project.active_plan_id;
    snap.plan_order_ = project.plan_order;
    snap.plans_ = share(project.plans, project.plans.size(), before.plans_,
                        [](const Plan& p) { return p.id; });
    const auto surfaces = share(project.surfaces, project.surfaces.size(),
                                before.flat_surfaces(), [](const Surface& s) { return s.id; });
    snap.surface_count_ = surfaces.size();
    // 130 elements give chunks of 64, 64 and 2. Changing element 70 rebuilds the second chunk and
    // shares the other two.
    for (std::size_t start = 0, k = 0; start < surfaces.size(); start += CHUNK, ++k) {
        const std::size_t end = std::min(start + CHUNK, surfaces.size());
        const auto first = surfaces.begin() + std::ptrdiff_t(start);
        const auto last = surfaces.begin() + std::ptrdiff_t(end);
        // This compares pointers, not contents, which is enough because share() has handed back
        // the old pointer for each unchanged element. The lengths are compared as well, so a last
        // chunk that grew is rebuilt. Inserting at the front shifts the later chunks, which are
        // then rebuilt as lists while their elements stay shared.
        if (k < before.surfaces_.size() && std::equal(first, last, before.surfaces_[k]->begin(),
                                                      before.surfaces_[k]->end()))
            snap.surfaces_.push_back(before.surfaces_[k]);
        else
            snap.surfaces_.push_back(std::make_shared<const SurfaceChunk>(first, last));
    }
    // Dimensions have no id; they are shared by position only.
    snap.dimensions_.reserve(project.dimensions.size());
    // Removing a dimension sets the later ones against their former neighbours, so those are
    // stored again unless they happen to be equal.
    for (std::size_t i = 0; i < project.dimensions.size(); ++i) {
        const Dimension& d = project.dimensions[i];
        if (i < before.dimensions_.size() && same_record(*before.dimensions_[i], d))
            snap.dimensions_.push_back(before.dimensions_[i]);
        else
            snap.dimensions_.push_back(stored(d));
    }
    return snap;
}

const Surface* ProjectSnapshot::surface_record(std::size_t index) const
{
    // Works because every chunk but the last is full: index 70 is place 6 of chunk 1. The index
    // has to be below surface_count().
    return (*surfaces_[index / CHUNK])[index % CHUNK].get();
}

std::vector<std::shared_ptr<const Surface>> ProjectSnapshot::flat_surfaces() const
{
    std::vector<std::shared_ptr<const Surface>> out;
    out.reserve(surface_count_);
    for (const auto& chunk : surfaces_)
        out.insert(out.end(), chunk->begin(), chunk->end());
    return out;
}

Project ProjectSnapshot::restore() const
{
    Project p(name_, cecb_version_);
    p.theme = theme_;
    p.active_plan_id = active_plan_id_;
    // Pieces are copied out of the records, so edits to the restored project do not reach the
    // history.
    for (const auto& plan : plans_)
        p.plans.insert(*plan);
    p.surfaces.reserve(surface_count_);
    for (const auto& chunk : surfaces_)
        for (const auto& s : *chunk)
            p.surfaces.push_back(*s);
    p.dimensions.reserve(dimensions_.size());
    for (const auto& d : dimensions_)
        p.dimensions.push_back(*d);
    // Runs last, once plans, surfaces and dimensions are all in the project.
    apply_record_rules(p, plan_order_);
    return p;
}

void UndoHistory::reset(const Project& project)
{
    // Taken before the stacks are cleared, because `previous` points into the undo stack. It lets
    // the new first record share pieces with the old top.
    ProjectSnapshot snap = ProjectSnapshot::take(project, undo_.empty() ? nullptr : &undo_.back());
    undo_.clear();
    redo_.clear();
    undo_.push_back(std::move(snap));
}

void UndoHistory::push(const Project& project)
{
    // The snapshot is complete before push_back() can move the stack's storage, so the pointer to
    // the old top is still valid while it is used.
    undo_.push_back(ProjectSnapshot::take(project, undo_.empty() ? nullptr : &undo_.back()));
    redo_.clear();
}

std::optional<Project> UndoHistory::undo()
{
    if (!can_undo())
        return std::nullopt;
    // After reset(A) and push(B), undo() moves B to the redo stack and restores A; redo() brings B
    // back, while a push(C) instead drops it. can_undo() asks for two records, so one is left to
    // restore.
    redo_.push_back(std::move(undo_.back()));
    undo_.pop_back();
    return _restore_top();
}

std::optional<Project> UndoHistory::redo()
{
    if (!can_redo())
        return std::nullopt;
    undo_.push_back(std::move(redo_.back()));
    redo_.pop_back();
    return _restore_top();
}

Project UndoHistory::_restore_top() const
{
    // Needs a record on the undo stack; both callers see to that.
    Project p = undo_.back().restore();
    p.modified = true;
    return p;
}

} // namespace veltrac
