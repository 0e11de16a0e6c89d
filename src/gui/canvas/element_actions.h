#pragma once
// Operations of a plan canvas on whole elements: the context menus, additions from the menu,
// opening the element dialog and applying its result, passing a parent's properties on to its
// children, families (duplicate, multiply), lock and background, deletion. The rules live in
// the core (element_edits, families, openings_bridge); this class turns menu entries and
// dialog results into those calls, then redraws and records the undo step.

#include "canvas/canvas_items.h"
#include "canvas/element_dialog_request.h"
#include "models.h"

#include <QPoint>

#include <functional>
#include <memory>
#include <optional>

class QMenu;

namespace veltrac {

class CanvasView;
class ElementDialogContext;
struct ElementDialogOptions;

class ElementActions {
public:
    explicit ElementActions(CanvasView& canvas);
    ~ElementActions();
    ElementActions(const ElementActions&) = delete;
    ElementActions& operator=(const ElementActions&) = delete;

    // Context menus at a desktop position: of an element (null: the empty sheet) and of a
    // dimension item. The menu acts on current_element, taken again when an entry is chosen.
    void show_context_menu(QPoint global_pos, Surface* element);
    void show_dimension_context_menu(QPoint global_pos, CanvasItemId item);
    void delete_dimension(CanvasItemId item);
    // Gives the family of pitched roofs the slope a dimension measured; one undo step.
    void use_as_roof_slope(const QString& family_code, double slope_deg);
    QMenu* context_menu() const { return context_menu_; }
    int context_menus_shown = 0; // context menus posted so far

    // Opens the element dialog for a new element (a finished shape or a menu addition).
    void open_element_dialog(ElementDialogRequest request);
    // The 1 m square at the right-click point, as a child of current_element when there is one.
    void create_new_surface(std::optional<SurfaceKind> default_kind = std::nullopt,
                            std::optional<QString> default_xml_type = std::nullopt);
    void add_tremie(const Surface& parent);
    void add_local_u_value(const Surface& parent);

    // The menu's "edit": the inventory's selected family as a whole, else current_element.
    void edit_current();
    void edit_element(Surface& element);
    void edit_group(const QStringList& group_ids);
    // Applies a confirmed dialog to one element, or to every member of a family.
    void update_element(Surface& original, const Surface& updated);
    void update_group(const Surface& updated, const std::vector<Surface*>& group);
    void propagate_to_children(const Surface& parent);
    void ensure_unique_after_geometry_change(Surface& element);
    // The stored measure of an element after its geometry changed on this sheet.
    void update_element_area(Surface& element);
    // Rebuilds the openings bridge from the openings of this sheet.
    void update_openings_thermal_bridge();

    void send_to_background(Surface* element);
    void lock_element(Surface* element);
    void unsend_from_background(Surface* element);
    void delete_current();
    void duplicate_current();
    void multiply_current();
    void do_multiply(const QString& element_id, int nx, double dx_m, int ny, double dy_m);

    // The dialog's side of the canvas (previews, redraw, openings bridge).
    ElementDialogContext& dialog_context();

    // Test seams: when set, element_dialog receives the new-element requests and
    // element_editor the edit requests instead of a dialog being opened.
    std::function<void(ElementDialogRequest)> element_dialog;
    std::function<void(Surface&)> element_editor;

private:
    void run_menu_entry(const QString& key);
    // The dimension menu's "Utiliser comme pente de toiture…" cascade: one entry per family of
    // pitched roofs.
    void add_roof_slope_menu(QMenu* menu, CanvasItemId item);
    // Whether a dimension of this sheet is drawn with the item.
    std::function<bool(const Dimension&)> shows_item(CanvasItemId item) const;
    void open_edit_dialog(const Surface& element, ElementDialogOptions options);

    CanvasView& canvas_;
    QMenu* context_menu_ = nullptr; // a child of the canvas; replaced by the next menu
    std::shared_ptr<ElementDialogContext> dialog_context_;
};

} // namespace veltrac
