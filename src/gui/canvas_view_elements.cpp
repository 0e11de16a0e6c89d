// Operations of a plan canvas on whole elements: the context menus, additions from the menu,
// opening the element dialog and applying its result, passing a parent's properties on to its
// children, families (duplicate, multiply), lock and background, deletion and selection.
// The rules live in the core (element_edits, families, openings_bridge); this file turns menu
// entries and dialog results into those calls, then redraws and records the undo step.

#include "canvas_view.h"

#include "canvas/canvas_items.h"
#include "canvas/context_menu.h"
#include "canvas_host.h"
#include "element_dialog.h"
#include "element_dialog_context.h"
#include "element_edits.h"
#include "families.h"
#include "geometry.h"
#include "models.h"
#include "multiply_dialog.h"
#include "openings_bridge.h"
#include "prompter.h"
#include "sidebar.h"

#include <QMenu>
#include <QPolygonF>
#include <QScreen>

#include <algorithm>

namespace veltrac {

namespace {

// Serves both as the type stored on the new element and as the marker create_new_surface compares
// with, so the two uses must keep the same spelling, accent included.
const QString TREMIE = QStringLiteral("Trémie");

// Sets the element the menu acts on for one call and puts the previous one back, also when
// the call fails.
class CurrentElementScope {
public:
    // previous_ is a copy taken from the slot before the body overwrites it. The slot is held by
    // reference, so it must outlive this object.
    CurrentElementScope(std::optional<QString>& slot, const QString& id)
        : slot_(slot), previous_(slot)
    {
        slot_ = id;
    }
    ~CurrentElementScope() { slot_ = previous_; }
    // A copy would write the previous element back a second time, at the end of its own life, so
    // copying is ruled out.
    CurrentElementScope(const CurrentElementScope&) = delete;
    CurrentElementScope& operator=(const CurrentElementScope&) = delete;

private:
    std::optional<QString>& slot_;
    std::optional<QString> previous_;
};

// The dialog's view of a canvas: the window's language and prompter, the canvas's previews.
class CanvasDialogContext : public ElementDialogContext {
public:
    explicit CanvasDialogContext(CanvasView& canvas) : canvas_(canvas) {}
    QString language() const override { return canvas_.app().language(); }
    Project& project() override { return canvas_.project(); }
    Prompter& prompter() override { return canvas_.app().prompter(); }
    bool has_canvas() const override { return true; }
    void clear_previews() override { canvas_.clear_all_previews(); }
    void forget_preview_geometry() override { canvas_.forget_preview_geometry(); }
    void delete_items_tagged(const QString& tag) override { canvas_.delete_tag(tag); }
    void _preview_geometry(const Geometry& geometry) override
    {
        // Both flags are passed as false; lengths and area have their own entry point in
        // draw_measure_overlays.
        canvas_._preview_geometry(geometry, false, false);
    }
    void draw_measure_overlays(const Geometry& geometry, bool lengths, bool area) override
    {
        if (lengths)
            canvas_._draw_segment_lengths(geometry, nullptr);
        if (area)
            canvas_._draw_area_label(geometry, nullptr);
    }
    void redraw_all() override { canvas_.redraw_all(); }
    // Gives the dialog the bounding box of the shape in global pixels, together with the usable
    // area of the screen the window is on. The result is empty when the geometry has no points or
    // the window has no screen.
    std::optional<ShapeOnScreen> shape_on_screen(const Geometry& geometry) const override
    {
        QPolygonF outline;
        for (const Point& p : geometry.solid_points()) {
            // Two conversions are needed: plan coordinates to widget pixels under the current zoom
            // and offsets, then widget pixels to the desktop. The result therefore holds for the
            // view at the time of the call; a later pan or zoom makes it stale.
            const Point s = canvas_.world_to_screen(p.x, p.y);
            outline << canvas_.mapToGlobal(QPointF(s.x, s.y));
        }
        const QScreen* screen = canvas_.window()->screen();
        if (outline.isEmpty() || !screen)
            return std::nullopt;
        // toAlignedRect rounds outwards, so the box never cuts the shape: an outline from (10.2,
        // 20.7) to (50.1, 60.3) becomes a box at (10, 20), 41 pixels wide and 41 high.
        return ShapeOnScreen{outline.boundingRect().toAlignedRect(), screen->availableGeometry()};
    }
    void update_openings_thermal_bridge() override { canvas_.update_openings_thermal_bridge(); }

private:
    CanvasView& canvas_; // owns this context
};

} // namespace

// Created on first use and then shared by the dialogs this canvas opens, both for new elements and
// for edits.
ElementDialogContext& CanvasView::dialog_context()
{
    if (!dialog_context_)
        dialog_context_ = std::make_shared<CanvasDialogContext>(*this);
    return *dialog_context_;
}

// ------------------------------------------------------------------ menus

void CanvasView::_show_context_menu(QPoint global_pos, Surface* element)
{
    // The old menu is dropped with deleteLater because it may still be running one of its own
    // actions further up the call stack.
    if (context_menu_)
        context_menu_->deleteLater();
    context_menu_ = nullptr;
    // The id is kept, not the pointer: the entry runs after this method has returned, and
    // _run_menu_entry looks the element up again. On the empty sheet the slot is cleared, so that
    // a window or door added from there gets no parent.
    state_.current_element
        = element ? std::optional<QString>(element->id) : std::optional<QString>();
    ++context_menus_shown;

    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("context_menu"));
    menu->setTearOffEnabled(false);
    // One key does three jobs: it is the translation key, the action's object name and the value
    // _run_menu_entry compares. A new entry therefore needs its text and a branch there as well as
    // its place in the list.
    for (const QString& key : context_menu_keys(element)) {
        if (key == MENU_SEPARATOR) {
            menu->addSeparator();
            continue;
        }
        // The key is captured by value, since the loop variable is gone by the time the entry is
        // clicked.
        QAction* action = menu->addAction(tr_key(key), this, [this, key] { _run_menu_entry(key); });
        action->setObjectName(key);
    }
    if (element)
        if (Sidebar* sidebar = host_.sidebar()) {
            QMenu* parents = sidebar->_build_parent_menu({element->id}, menu);
            // An empty submenu is removed at once; it was never shown, so it can be deleted
            // directly, and the menu gets neither a stray separator nor a dead entry.
            if (parents->isEmpty()) {
                delete parents;
            } else {
                menu->addSeparator();
                parents->menuAction()->setObjectName(QStringLiteral("include_in"));
                menu->addMenu(parents);
            }
        }
    context_menu_ = menu;
    // popup returns at once, unlike exec, so state_.current_element has to stay set after this
    // method for the chosen entry to find its element.
    menu->popup(global_pos);
}

void CanvasView::_run_menu_entry(const QString& key)
{
    // The element may have gone since the menu opened; the lookup then gives nullptr, and the
    // entries below the null check do nothing.
    Surface* element
        = state_.current_element ? project_->get_surface_by_id(*state_.current_element) : nullptr;
    // Paste and the additions come before the null check because they also work on the empty
    // sheet.
    if (key == QLatin1String("paste")) {
        host_.paste_surface(*this);
        return;
    }
    if (key == QLatin1String("add_roof"))
        return create_new_surface(SurfaceKind::Toit);
    if (key == QLatin1String("add_wall"))
        return create_new_surface(SurfaceKind::Mur);
    if (key == QLatin1String("add_floor"))
        return create_new_surface(SurfaceKind::Plancher);
    if (key == QLatin1String("add_sre"))
        return create_new_surface(SurfaceKind::SRE);
    // Window and door: top-level on the empty sheet, children of the element otherwise.
    if (key == QLatin1String("add_window"))
        return create_new_surface(SurfaceKind::Ouverture, QStringLiteral("Window"));
    if (key == QLatin1String("add_door"))
        return create_new_surface(SurfaceKind::Ouverture, QStringLiteral("Door"));
    if (!element)
        return; // every other entry acts on the element
    // Edit, duplicate, multiply and delete take no argument and read state_.current_element
    // themselves; the other branches receive the element found above. A key without a branch is
    // ignored.
    if (key == QLatin1String("edit"))
        _edit_element();
    else if (key == QLatin1String("duplicate"))
        _duplicate_element();
    else if (key == QLatin1String("multiply"))
        _multiply_element();
    else if (key == QLatin1String("delete"))
        _delete_element();
    else if (key == QLatin1String("copy"))
        host_.copy_surface(element->id);
    else if (key == QLatin1String("unlock"))
        _unsend_from_background(element);
    else if (key == QLatin1String("lock_geometry"))
        _lock_element(element);
    else if (key == QLatin1String("set_background"))
        _send_to_background(element);
    else if (key == QLatin1String("add_local_u"))
        _add_local_u_value(*element);
    else if (key == QLatin1String("add_trap"))
        _add_trémie(*element);
}

void CanvasView::_show_dimension_context_menu(QPoint global_pos, CanvasItemId item)
{
    if (context_menu_)
        context_menu_->deleteLater();
    ++context_menus_shown;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("dimension_menu"));
    // The item id is captured by value and is the only link to the dimension;
    // state_.current_element is left as it was.
    QAction* action = menu->addAction(tr_key(QStringLiteral("delete_dimension")), this,
                                      [this, item] { _delete_dimension(item); });
    action->setObjectName(QStringLiteral("delete_dimension"));
    context_menu_ = menu;
    menu->popup(global_pos);
}

void CanvasView::_delete_dimension(CanvasItemId item)
{
    auto& dims = project_->dimensions;
    // A dimension is drawn with several items, so the one under the pointer may be any of them;
    // the search finds the dimension whose list contains it.
    const auto it = std::find_if(dims.begin(), dims.end(), [item](const Dimension& d) {
        return std::find(d.canvas_ids.begin(), d.canvas_ids.end(), item) != d.canvas_ids.end();
    });
    if (it != dims.end())
        dims.erase(it);
    host_._push_undo();
    redraw_all();
    // This runs from the menu's own action, so the menu must outlive the call: deleteLater waits
    // for the event loop, where a plain delete would destroy the action while its signal is being
    // delivered.
    if (context_menu_)
        context_menu_->deleteLater();
    context_menu_ = nullptr;
}

// ------------------------------------------------------------------ additions

void CanvasView::open_element_dialog(ElementDialogRequest request)
{
    // When element_dialog is set it takes the whole request in place of the built-in dialog,
    // including the duty to call on_create or on_cancel.
    if (element_dialog) {
        element_dialog(std::move(request));
        return;
    }
    ElementDialogOptions options;
    // form refers into options, so it must not be used once options has been moved into the dialog
    // below.
    ElementFormSetup& form = options.form;
    form.geometry = std::move(request.geometry);
    form.area = request.measure;
    form.default_kind = request.default_kind;
    form.parent_id = request.parent_id;
    form.default_xml_type = request.default_xml_type;
    form.allowed_xml_types = request.allowed_xml_types;
    form.inherited_orientation = request.inherited_orientation;
    if (const Plan* p = plan())
        form.scale = p->scale_m_per_pixel;
    options.on_create = std::move(request.on_create);
    options.on_cancel = std::move(request.on_cancel);
    // The method does not wait for a result here; the outcome comes back through the callbacks
    // moved into options.
    new ElementDialog(dialog_context(), std::move(options), this);
}

void CanvasView::create_new_surface(std::optional<SurfaceKind> default_kind,
                                    std::optional<QString> default_xml_type)
{
    const Plan* p = plan();
    if (!p)
        return;
    // The parent is not a parameter: it comes from state_.current_element, which is why callers
    // that need a given parent set that slot first. No current element, or one that is gone, means
    // a top-level element.
    const Surface* parent
        = state_.current_element ? project_->get_surface_by_id(*state_.current_element) : nullptr;

    ElementDialogRequest request;
    // The new shape starts at the point of the right click, in plan coordinates; the sheet's scale
    // is passed along so that the square can be sized in metres.
    request.geometry = new_square_geometry(
        plan_id_, {state_.right_click_world_x, state_.right_click_world_y}, p->scale_m_per_pixel);
    request.measure = 1.0;
    // Without a requested kind, an element added on a parent is an opening and one added on the
    // empty sheet is a wall.
    const SurfaceKind kind
        = default_kind.value_or(parent ? SurfaceKind::Ouverture : SurfaceKind::Mur);
    request.default_kind = kind;
    // Tested before the opening branch, so that a trap on a parent that is itself an opening is
    // not run through the list of opening types. An unset type never equals TREMIE.
    if (default_xml_type == TREMIE) {
        request.default_xml_type = TREMIE;
        request.allowed_xml_types = QStringList{TREMIE};
    } else if (parent && kind == SurfaceKind::Ouverture) {
        const QStringList allowed = _allowed_opening_xml_types_for_parent(*parent);
        request.allowed_xml_types = allowed;
        // A door asked for under a parent without plain doors is that parent's kind of door.
        const QString converted = _convert_parent_xml_type_for_child(
            *parent, SurfaceKind::Ouverture, default_xml_type.value_or(QString()));
        // The requested type wins if the parent allows it, then its converted form, then the first
        // allowed type. If "Door" is not allowed but its conversion is, the conversion is
        // preselected. With an empty list, value(0) gives an empty string instead of failing.
        if (default_xml_type && allowed.contains(*default_xml_type))
            request.default_xml_type = *default_xml_type;
        else if (default_xml_type && allowed.contains(converted))
            request.default_xml_type = converted;
        else
            request.default_xml_type = allowed.value(0);
    } else {
        // The type is taken as asked, with no restricted list: a window added on the empty sheet
        // keeps "Window".
        request.default_xml_type = default_xml_type;
    }
    if (parent) {
        // The id is copied into the request, so nothing that lives on with the dialog points at
        // the parent's record.
        request.parent_id = parent->id;
        request.inherited_orientation = parent->orientation;
    }
    request.on_create = [this](Surface s) { _add_element_to_project(std::move(s)); };
    request.on_cancel = [this] { _cleanup_temp_rectangle(); };
    open_element_dialog(std::move(request));
}

void CanvasView::_add_trémie(const Surface& parent)
{
    // create_new_surface reads its parent from this slot. The scope may end right after the call
    // because the request already holds its own copy of the id.
    const CurrentElementScope scope(state_.current_element, parent.id);
    create_new_surface(parent.kind, TREMIE);
}

void CanvasView::_add_local_u_value(const Surface& parent)
{
    const CurrentElementScope scope(state_.current_element, parent.id);
    // The child takes its parent's kind and type. For a wall this passes through the last branch
    // of create_new_surface, which keeps the type unchanged.
    create_new_surface(parent.kind, parent.xml_type);
}

QStringList CanvasView::_allowed_opening_xml_types_for_parent(const Surface& parent) const
{
    return allowed_opening_types_for_parent_type(parent.xml_type.value_or(QString()));
}

QString CanvasView::_convert_parent_xml_type_for_child(const Surface& parent,
                                                       SurfaceKind child_kind,
                                                       const QString& current_xml) const
{
    return convert_parent_xml_type_for_child(parent, child_kind, current_xml);
}

// ------------------------------------------------------------------ editing

void CanvasView::_edit_element()
{
    // A family selected in the inventory is edited as a whole unless the menu was opened on an
    // element outside it.
    const auto& current = state_.current_element;
    // With A and B selected as a family, a menu opened on B edits both, a menu opened on C edits C
    // alone, and no current element means the family.
    if (!selected_group_.isEmpty() && (!current || selected_group_.contains(*current)))
        return edit_group(selected_group_);
    if (current)
        if (Surface* s = project_->get_surface_by_id(*current))
            edit_element(*s);
}

void CanvasView::edit_element(Surface& element)
{
    // When element_editor is set it handles the edit in place of the built-in dialog.
    if (element_editor)
        return element_editor(element);
    ElementDialogOptions options;
    options.form.parent_id = element.parent_id;
    options.on_edit = [this](Surface& original, const Surface& updated) {
        _update_element(original, updated);
    };
    _open_edit_dialog(element, std::move(options));
}

void CanvasView::edit_group(const QStringList& group_ids)
{
    // Ids that no longer exist are dropped. The first one left supplies the shape and values the
    // dialog starts from, so the empty check below must come before front() is used.
    std::vector<QString> ids;
    for (const QString& id : group_ids)
        if (project_->get_surface_by_id(id))
            ids.push_back(id);
    if (ids.empty())
        return;
    ElementDialogOptions options;
    options.form.group_ids = ids;
    options.on_group_edit = [this](const Surface& updated, const std::vector<Surface*>& group) {
        _update_group(updated, group);
    };
    _open_edit_dialog(*project_->get_surface_by_id(ids.front()), std::move(options));
}

void CanvasView::_open_edit_dialog(const Surface& element, ElementDialogOptions options)
{
    if (!element.geometry)
        return;
    // The dialog works on a copy of the shape; the element changes only when it is confirmed.
    Geometry working;
    // Copied field by field: canvas_id and label_id are left out, so the working shape does not
    // lay claim to the items drawn for the element.
    working.source = element.geometry->source;
    working.type = element.geometry->type;
    working.points = element.geometry->points;
    working.is_rectangle = element.geometry->is_rectangle;
    working.label = element.geometry->label;
    // Leftovers of an earlier preview go before the dialog opens, the stored geometry as well as
    // the items, so that the new preview starts from nothing.
    _preview_geometry_data.reset();
    if (_preview_id)
        delete_item(*_preview_id);
    _preview_id.reset();
    delete_tag(QStringLiteral("temp"));
    delete_tag(QStringLiteral("preview_polygon"));

    options.form.geometry = std::move(working);
    options.form.area = element.area_gross;
    options.form.element_id = element.id;
    if (const Plan* p = plan())
        options.form.scale = p->scale_m_per_pixel;
    new ElementDialog(dialog_context(), std::move(options), this);
}

void CanvasView::_update_element(Surface& original, const Surface& updated)
{
    // The id is copied first and the element looked up again after the family rule has run on the
    // project, so the steps below do not depend on the reference passed in.
    const QString id = original.id;
    ::veltrac::ensure_unique_after_property_change(*project_, id, updated);
    Surface* e = project_->get_surface_by_id(id);
    if (!e)
        return;
    // The items must go while the geometry still lists their ids; the redraw further down creates
    // new ones for the new outline.
    _erase_element_items(*e);
    clear_all_previews();

    // Just the points are taken over; the sheet and the other geometry fields stay those of the
    // element.
    if (e->geometry && updated.geometry)
        e->geometry->points = updated.geometry->points;
    e->code = updated.code;
    // Read after the property rule and before copy_edit_fields: a family the element has just left
    // is not remembered, while one the dialog's values would blank out is.
    const std::optional<QString> old_family = e->original_code;
    if (e->geometry)
        e->geometry->label = e->code;
    copy_edit_fields(*e, updated);

    _propagate_to_children(*e);
    const bool detached = ::veltrac::ensure_unique_after_geometry_change(*project_, id);
    // The old family comes back only when the shape rule kept the element: one that left its
    // family for a new shape must not rejoin it under its fresh code.
    if (!detached && (!e->original_code || e->original_code->isEmpty()))
        e->original_code = old_family;

    // _erase_element_items covers the shape and its label but not these overlays, so they are
    // removed separately.
    for (CanvasItemId item : e->_overlay_ids)
        delete_item(item);
    e->_overlay_ids.clear();
    _redraw_element(*e);

    // The bridge follows the new outline before the snapshot, so undo restores both together.
    bool opening = e->kind == SurfaceKind::Ouverture;
    // A wall's outline matters to the openings on it, so an edit counts as touching openings when
    // the element is one or has one as a direct child.
    for (const Surface& s : project_->surfaces)
        opening |= s.parent_id == id && s.kind == SurfaceKind::Ouverture;
    if (opening)
        update_openings_thermal_bridge();
    host_._push_undo();
    refresh_sidebar();
    set_selected_element(id);
    selected_group_.clear();
    delete_tag(QStringLiteral("preview"));
    redraw_all();
}

void CanvasView::_update_group(const Surface& updated, const std::vector<Surface*>& group)
{
    QStringList ids;
    bool opening = false;
    // The sheet the dialog's shape was measured on; without a shape, the sheet shown here stands
    // in.
    const Plan* here = updated.geometry ? project_->plans.find(updated.geometry->source) : plan();
    for (Surface* member : group) {
        if (!member)
            continue;
        ids << member->id;
        // Members on other sheets keep the dialog's size in metres, not in pixels.
        const Plan* own = member->geometry ? project_->plans.find(member->geometry->source)
                                           : nullptr;
        // Converts pixels between sheets: at 0.02 m per pixel here and 0.01 on the member's sheet
        // the factor is 2, so 100 pixels here (2 m) become 200 there. It is 1 when either sheet is
        // unknown.
        const double factor = here && own ? here->scale_m_per_pixel / own->scale_m_per_pixel : 1.0;
        if (apply_group_values(*member, updated, factor) && member->geometry)
            update_element_area(*project_, member->id, member->geometry->source);
        opening |= member->kind == SurfaceKind::Ouverture;
        // Members on other sheets are changed in the project but have nothing to redraw on this
        // canvas.
        if (member->geometry && member->geometry->source == plan_id_)
            _redraw_element(*member);
    }
    if (opening)
        update_openings_thermal_bridge();
    host_._push_undo();
    // Comes after the redraws, since the highlight is set on the drawn items and would be lost
    // with the replaced ones.
    set_selected_group(ids);
    refresh_sidebar();
}

void CanvasView::_propagate_to_children(const Surface& parent)
{
    propagate_to_children(*project_, parent.id, host_.language());
}

// ------------------------------------------------------------------ lock and background

void CanvasView::_send_to_background(Surface* element)
{
    if (!element)
        return;
    element->is_background = true;
    // A background element is also locked; _unsend_from_background lifts both flags together.
    element->is_locked = true;
    redraw_all();
    clear_selection();
}

void CanvasView::_lock_element(Surface* element)
{
    if (!element)
        return;
    element->is_locked = true;
    clear_selection();
}

void CanvasView::_unsend_from_background(Surface* element)
{
    if (!element)
        return;
    // The "unlock" entry leads here for elements that are merely locked too; for those, clearing
    // the background flag changes nothing.
    element->is_background = false;
    element->is_locked = false;
    redraw_all();
    clear_selection();
}

// ------------------------------------------------------------------ deletion

void CanvasView::_delete_element()
{
    if (!state_.current_element || !project_->get_surface_by_id(*state_.current_element))
        return;
    // on_delete_key takes no argument and works from the selection, so the element under the menu
    // has to be selected first.
    set_selected_element(*state_.current_element);
    // The inventory deletes its selected family first: this entry is about the element.
    if (Sidebar* sidebar = host_.sidebar())
        sidebar->set_selected_group({});
    on_delete_key();
}

void CanvasView::_erase_element_items(Surface& element)
{
    if (!element.geometry)
        return;
    for (CanvasItemId id : element.geometry->canvas_id)
        delete_item(id);
    if (element.geometry->label_id)
        delete_item(*element.geometry->label_id);
    // The ids are cleared with the items, so the record no longer names items that are gone; the
    // points stay, and the element can be drawn again from them.
    element.geometry->canvas_id.clear();
    element.geometry->label_id.reset();
}

// ------------------------------------------------------------------ selection

void CanvasView::clear_selection()
{
    // Goes over the whole sheet, not just the selection, so the blue look of a family is undone as
    // well. Elements without a drawn item are skipped.
    for (Surface* s : sheet_surfaces())
        if (ElementItem* e = element_item_of(*s)) {
            const QColor color = _get_surface_color(*s);
            e->set_colors(color, color);
            e->set_pen_width(2);
        }
    selected_element_.reset();
    selected_group_.clear();
    _hide_editing_points();
}

void CanvasView::set_selected_group(const QStringList& element_ids)
{
    // Must come before the assignment, because it empties selected_group_ along with the single
    // selection.
    clear_selection();
    selected_group_ = element_ids;
    _apply_group_look();
}

void CanvasView::_apply_group_look()
{
    // Members on other sheets or already gone stay in the list but get no highlight here. The pen
    // is 3 wide against the normal 2 that clear_selection restores.
    for (const QString& id : selected_group_)
        if (Surface* s = project_->get_surface_by_id(id);
            s && s->geometry && s->geometry->source == plan_id_)
            if (ElementItem* e = element_item_of(*s)) {
                e->set_colors(_get_surface_color(*s), Qt::blue);
                e->set_pen_width(3);
            }
}

// ------------------------------------------------------------------ families

void CanvasView::ensure_unique_after_geometry_change(Surface& element)
{
    ::veltrac::ensure_unique_after_geometry_change(*project_, element.id);
}

void CanvasView::ensure_unique_after_property_change(Surface& original, const Surface& updated)
{
    ::veltrac::ensure_unique_after_property_change(*project_, original.id, updated);
}

void CanvasView::_detach_from_family(Surface& element)
{
    detach_from_family(*project_, element.id);
}

void CanvasView::_force_detach_from_family(Surface& element)
{
    force_detach_from_family(*project_, element.id);
}

void CanvasView::_duplicate_element()
{
    if (!state_.current_element)
        return;
    const auto result = duplicate_element(*project_, *state_.current_element);
    if (!result)
        return;
    // The copy needs its drawn item before it can be shown as selected, so the redraw comes first
    // and the selection last.
    redraw_all();
    host_._push_undo();
    refresh_sidebar();
    set_selected_element(result->copy_ids.value(0));
}

void CanvasView::_multiply_element()
{
    if (!state_.current_element)
        return;
    // The grid applies to the element under the menu when the dialog is confirmed; the dialog
    // shows itself and deletes itself when closed.
    new MultiplyDialog(this, host_.language(), [this](int nx, double dx, int ny, double dy) {
        if (state_.current_element)
            _do_multiply(*state_.current_element, nx, dx, ny, dy);
    });
}

void CanvasView::_do_multiply(const QString& element_id, int nx, double dx_m, int ny,
                              double dy_m)
{
    // The original fills one cell of the grid, hence the minus one: 3 by 2 makes 5 copies. The
    // cast comes before the product, since 100000 by 100000 would overflow an int.
    const long long copies = (long long)nx * ny - 1;
    // Both counts are checked because two negative ones give a positive product. Counts below 1
    // are not reported here but passed on to do_multiply.
    if (nx >= 1 && ny >= 1 && copies > MAX_MULTIPLY_COPIES) {
        host_.prompter().warn(this, tr_key(QStringLiteral("multiply_title")),
                              tr_key(QStringLiteral("multiply_too_many"),
                                     {{QStringLiteral("count"), copies},
                                      {QStringLiteral("max"), MAX_MULTIPLY_COPIES}}));
        return;
    }
    const auto result = do_multiply(*project_, element_id, nx, dx_m, ny, dy_m);
    if (!result)
        return;
    // The short path below draws the original and its direct copies, nothing else. Copied children
    // would be missed there, and new openings can affect more than the copies, so both cases
    // redraw the sheet.
    if (result->added_opening || !result->child_copy_ids.isEmpty()) {
        redraw_all();
    } else {
        if (Surface* s = project_->get_surface_by_id(element_id))
            _redraw_element(*s); // its label now names the family
        for (const QString& id : result->copy_ids)
            if (Surface* s = project_->get_surface_by_id(id))
                _redraw_element(*s);
    }
    // The whole grid is one undo step, however many copies it holds.
    host_._push_undo();
    refresh_sidebar();
}

} // namespace veltrac
