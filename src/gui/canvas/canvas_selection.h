#pragma once
// What is selected on one canvas: the selected element with its vertex handles, or a family
// picked in the inventory, and how they look (blue outline, wider pen). Ids only: the records
// live in the project.

#include "models.h"

#include <QStringList>

#include <optional>

namespace veltrac {

class CanvasView;

class CanvasSelection {
public:
    explicit CanvasSelection(CanvasView& canvas) : canvas_(canvas) {}

    const std::optional<QString>& selected_element() const { return selected_element_; }
    // Selects one element (none: nothing) and redraws the previous and the new one.
    void set_selected_element(const std::optional<QString>& surface_id);
    // Forgets the selected element without redrawing it.
    void forget_selected_element() { selected_element_.reset(); }
    bool is_selected(const QString& surface_id) const
    {
        return selected_element_ && *selected_element_ == surface_id;
    }
    Surface* selected_surface();

    // Every element of the sheet gets its normal look; nothing stays selected.
    void clear_selection();
    void set_selected_group(const QStringList& element_ids);
    const QStringList& selected_group() const { return selected_group_; }
    // Empties the selected family without touching how the elements look.
    void forget_selected_group() { selected_group_.clear(); }
    // The members of the selected family drawn on this sheet get the selected look.
    void apply_group_look();
    // Drops the selection after the project was replaced: the ids may name nothing now.
    void reset()
    {
        selected_element_.reset();
        selected_group_.clear();
    }

    // Vertex handles of the selected polygon.
    void show_editing_points(const Surface& element);
    void hide_editing_points();
    // Escape or a press on empty space: the element and the family are deselected, here and
    // in the inventory.
    void clear_selection_state();

private:
    CanvasView& canvas_;
    std::optional<QString> selected_element_;
    QStringList selected_group_;
};

} // namespace veltrac
