/*
 * Runs the context menus of a plan canvas and the operations behind them, such as creating,
 * editing, multiplying, locking and deleting elements. Opening an element menu stores the
 * element's id in the DrawingState, and the entry chosen later looks the element up again by that
 * id. Creation and editing go through an element dialog whose callbacks write the result into the
 * project. An edit changes the records first, then updates the thermal bridge of the openings and
 * only then records the change, so one undo step holds all of it.
 */
#include "canvas/element_actions.h"

#include "canvas_view.h"

#include "canvas/canvas_items.h"
#include "canvas/context_menu.h"
#include "canvas/shared_calls.h"
#include "canvas_host.h"
#include "element_dialog.h"
#include "element_dialog_context.h"
#include "element_edits.h"
#include "facade_orientation.h"
#include "families.h"
#include "number_format.h"
#include "roof_slope.h"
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

// The xml type of a trap. create_new_surface compares against it to restrict the dialog to this
// one type.
const QString TREMIE = QStringLiteral("Trémie");

// Sets the element the menu acts on for one call and puts the previous one back, also when
// the call fails.
class CurrentElementScope {
public:
    // The members are initialised first, so previous_ holds the old value before the body
    // overwrites the slot. The slot must outlive the scope, which keeps a reference to it.
    CurrentElementScope(std::optional<QString>& slot, const QString& id)
        : slot_(slot), previous_(slot)
    {
        slot_ = id;
    }
    ~CurrentElementScope() { slot_ = previous_; }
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
    Prompter& prompter() override { return canvas_.prompter(); }
    bool has_canvas() const override { return true; }
    void clear_previews() override { canvas_.labels().clear_previews(); }
    void forget_preview_geometry() override { canvas_.labels().forget_preview_geometry(); }
    void delete_items_tagged(const QString& tag) override { canvas_.delete_tag(tag); }
    void preview_geometry(const Geometry& geometry) override
    {
        canvas_.labels().preview_geometry(geometry, false, false);
    }
    void draw_measure_overlays(const Geometry& geometry, bool lengths, bool area) override
    {
        if (lengths)
            canvas_.labels().draw_segment_lengths(geometry, nullptr);
        if (area)
            canvas_.labels().draw_area_label(geometry, nullptr);
    }
    void redraw_all() override { canvas_.redraw_all(); }
    // Gives the screen area the form should not cover, in global coordinates, together with the
    // usable area of the screen. Each point goes from world to viewport to global.
    std::optional<ShapeOnScreen> shape_on_screen(const Geometry& geometry) const override
    {
        const QWidget* view = canvas_.viewport();
        QPolygonF outline;
        for (const Point& p : geometry.solid_points()) {
            const Point s = canvas_.view().world_to_screen(p.x, p.y);
            outline << view->mapToGlobal(QPointF(s.x, s.y));
        }
        const QScreen* screen = canvas_.window()->screen();
        // No area is reported for a shape without points or a window without a screen.
        if (outline.isEmpty() || !screen)
            return std::nullopt;
        // The code, area and side lengths may lie beside the outline (a small shape's always
        // do): the form keeps clear of them too.
        QRectF extent = outline.boundingRect();
        // The labels may hang on preview items or on the element's own items, so both tags and the
        // ids kept in the geometry are gathered. An item listed twice does no harm, as its boxes
        // are only united.
        QList<CanvasItemId> drawn = canvas_.find_withtag(QStringLiteral("preview_overlay"));
        drawn += canvas_.find_withtag(QStringLiteral("preview"));
        drawn.append(QList<CanvasItemId>(geometry.canvas_id.begin(), geometry.canvas_id.end()));
        for (CanvasItemId id : drawn)
            if (const auto* e = dynamic_cast<const ElementItem*>(canvas_.item(id))) {
                // The label boxes are asked for in viewport pixels, so the item needs its
                // transform to the viewport at the current zoom and pan.
                const QTransform t = e->deviceTransform(canvas_.viewportTransform());
                for (const auto& [role, box] : e->painted_label_boxes(t))
                    extent |= QRectF(view->mapToGlobal(box.topLeft()), box.size());
            }
        // toAlignedRect rounds outwards, so no edge is cut off: an extent from 10.4 to 20.2
        // becomes 10 to 21.
        return ShapeOnScreen{extent.toAlignedRect(), screen->availableGeometry()};
    }
    void update_openings_thermal_bridge() override
    {
        canvas_.actions().update_openings_thermal_bridge();
    }

private:
    CanvasView& canvas_; // owns this context
};

} // namespace

ElementActions::ElementActions(CanvasView& canvas) : canvas_(canvas) {}

ElementActions::~ElementActions() = default;

ElementDialogContext& ElementActions::dialog_context()
{
    // Created on first use and then shared by all dialogs of this canvas; it is a member, so it
    // outlives the call that hands it out.
    if (!dialog_context_)
        dialog_context_ = std::make_shared<CanvasDialogContext>(canvas_);
    return *dialog_context_;
}

// ------------------------------------------------------------------ menus

void ElementActions::show_context_menu(QPoint global_pos, Surface* element)
{
    // deleteLater waits for the event loop, so a menu that is still delivering a signal is not
    // destroyed under its own code.
    if (context_menu_)
        context_menu_->deleteLater();
    context_menu_ = nullptr;
    // The id is kept, not the pointer: an entry runs later, when the surface may have moved in
    // memory or gone. On the empty sheet the slot is cleared, so no earlier element is acted on.
    canvas_.state().current_element
        = element ? std::optional<QString>(element->id) : std::optional<QString>();
    ++context_menus_shown;

    auto* menu = new QMenu(&canvas_);
    menu->setObjectName(QStringLiteral("context_menu"));
    menu->setTearOffEnabled(false);
    for (const QString& key : context_menu_keys(element)) {
        if (key == MENU_SEPARATOR) {
            menu->addSeparator();
            continue;
        }
        // The key is captured by value because the list it comes from is gone when the entry
        // fires. The canvas is the receiver, so the connection ends with it.
        QAction* action
            = menu->addAction(canvas_.tr_key(key), &canvas_, [this, key] { run_menu_entry(key); });
        action->setObjectName(key);
    }
    if (element)
        if (Sidebar* sidebar = canvas_.app().sidebar()) {
            QMenu* parents = sidebar->parent_menu({element->id}, menu);
            // An empty submenu is deleted here, before it is added, so the entry does not appear
            // without a parent to offer.
            if (parents->isEmpty()) {
                delete parents;
            } else {
                menu->addSeparator();
                parents->menuAction()->setObjectName(QStringLiteral("include_in"));
                menu->addMenu(parents);
            }
        }
    context_menu_ = menu;
    // popup returns at once, unlike exec, so the choice arrives later through run_menu_entry.
    menu->popup(global_pos);
}

void ElementActions::run_menu_entry(const QString& key)
{
    // Null on the empty sheet, and also when the element has vanished since the menu opened. Paste
    // and the entries that add a roof, wall, floor, window or door are handled before the null
    // check below because they work without an element.
    Surface* element = canvas_.state().current_element
        ? canvas_.project().get_surface_by_id(*canvas_.state().current_element)
        : nullptr;
    if (key == QLatin1String("paste")) {
        canvas_.app().paste_surface(canvas_);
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
    if (key == QLatin1String("edit"))
        edit_current();
    else if (key == QLatin1String("duplicate"))
        duplicate_current();
    else if (key == QLatin1String("multiply"))
        multiply_current();
    else if (key == QLatin1String("delete"))
        delete_current();
    else if (key == QLatin1String("copy"))
        canvas_.app().copy_surface(element->id);
    else if (key == QLatin1String("unlock"))
        unsend_from_background(element);
    else if (key == QLatin1String("lock_geometry"))
        lock_element(element);
    else if (key == QLatin1String("set_background"))
        send_to_background(element);
    else if (key == QLatin1String("add_local_u"))
        add_local_u_value(*element);
    else if (key == QLatin1String("add_trap"))
        add_tremie(*element);
}

void ElementActions::show_dimension_context_menu(QPoint global_pos, CanvasItemId item)
{
    if (context_menu_)
        context_menu_->deleteLater();
    ++context_menus_shown;
    // This menu leaves current_element untouched; its entries find their dimension through the
    // item id they capture.
    auto* menu = new QMenu(&canvas_);
    menu->setObjectName(QStringLiteral("dimension_menu"));
    QAction* action = menu->addAction(canvas_.tr_key(QStringLiteral("delete_dimension")), &canvas_,
                                      [this, item] { delete_dimension(item); });
    action->setObjectName(QStringLiteral("delete_dimension"));
    add_roof_slope_menu(menu, item);
    context_menu_ = menu;
    menu->popup(global_pos);
}

std::function<bool(const Dimension&)> ElementActions::shows_item(CanvasItemId item) const
{
    // A match needs both the sheet and the item id, since the project holds the dimensions of all
    // sheets. The plan id is copied into the lambda, so the predicate does not depend on the
    // canvas afterwards.
    return [item, plan = canvas_.plan_id()](const Dimension& d) {
        return d.geometry.source == plan
            && std::find(d.canvas_ids.begin(), d.canvas_ids.end(), item) != d.canvas_ids.end();
    };
}

void ElementActions::add_roof_slope_menu(QMenu* menu, CanvasItemId item)
{
    const auto& dims = canvas_.project().dimensions;
    const auto found = std::find_if(dims.begin(), dims.end(), shows_item(item));
    // The submenu is left out when the item belongs to no dimension or the dimension yields no
    // slope, and the menu then offers deletion only.
    if (found == dims.end())
        return;
    const std::optional<double> slope = dimension_slope_deg(*found);
    if (!slope)
        return;
    QMenu* cascade = menu->addMenu(canvas_.tr_key(QStringLiteral("use_as_roof_slope")));
    cascade->menuAction()->setObjectName(QStringLiteral("use_as_roof_slope"));
    const std::vector<PitchedRoofFamily> families = pitched_roof_families(canvas_.project());
    if (families.empty()) {
        // A disabled line tells the user why there is nothing to choose, where an empty submenu
        // would show nothing.
        cascade->addAction(canvas_.tr_key(QStringLiteral("roof_slope_none")))->setEnabled(false);
        return;
    }
    // "2xTo-1 (25.0° → 30.0°)": the family, its slope now and the one it would take.
    const QString measured = QStringLiteral("→ ") + format_fixed(*slope, 1) + QStringLiteral("°)");
    for (const PitchedRoofFamily& f : families) {
        QString text = QString::number(f.members) + QLatin1Char('x') + f.code + QStringLiteral(" (");
        // A family without a slope of its own shows only the new one: two members of To-1 and a
        // measured 30 give "2xTo-1 (→ 30.0°)".
        if (f.slope_deg)
            text += format_shortest(*f.slope_deg) + QStringLiteral("° ");
        text += measured;
        // The code and the slope are captured by value: f refers into a local vector that is gone
        // by the time the entry is chosen.
        QAction* a = cascade->addAction(text, &canvas_, [this, code = f.code, value = *slope] {
            use_as_roof_slope(code, value);
        });
        a->setObjectName(QStringLiteral("roof_slope_") + f.code);
    }
}

void ElementActions::use_as_roof_slope(const QString& family_code, double slope_deg)
{
    // A result of 0 means no roof took the slope, so no undo step is recorded for it.
    if (set_family_roof_slope(canvas_.project(), family_code, slope_deg) == 0)
        return;
    canvas_.document_link().record_change();
}

void ElementActions::delete_dimension(CanvasItemId item)
{
    auto& dims = canvas_.project().dimensions;
    const auto it = std::find_if(dims.begin(), dims.end(), shows_item(item));
    // A dimension that is already gone changes nothing and records nothing, but the menu is still
    // closed below.
    if (it != dims.end()) {
        dims.erase(it);
        canvas_.document_link().record_change();
    }
    if (context_menu_)
        context_menu_->deleteLater();
    // The pointer is cleared with the deletion, so the next menu does not schedule the same object
    // again.
    context_menu_ = nullptr;
}

// ------------------------------------------------------------------ additions

void ElementActions::open_element_dialog(ElementDialogRequest request)
{
    canvas_.snapping().clear_pointer_marks(); // the dialog may open over the pointer
    // When this hook is set it receives the whole request, callbacks included, and no
    // ElementDialog is built.
    if (element_dialog) {
        element_dialog(std::move(request));
        return;
    }
    ElementDialogOptions options;
    ElementFormSetup& form = options.form;
    // The geometry and the callbacks are moved out of the request while the other values are
    // copied, so the request must not be used again after this block.
    form.geometry = std::move(request.geometry);
    form.area = request.measure;
    form.default_kind = request.default_kind;
    form.parent_id = request.parent_id;
    form.default_xml_type = request.default_xml_type;
    form.allowed_xml_types = request.allowed_xml_types;
    form.inherited_orientation = request.inherited_orientation;
    form.sheet_orientation = initial_facade_orientation(canvas_.plan(), request.default_kind);
    // Without a plan the form keeps its default scale.
    if (const Plan* p = canvas_.plan())
        form.scale = p->scale_m_per_pixel;
    options.on_create = std::move(request.on_create);
    options.on_cancel = std::move(request.on_cancel);
    // No pointer to the dialog is kept here; its outcome comes back only through the two
    // callbacks.
    new ElementDialog(dialog_context(), std::move(options), &canvas_);
}

// Prepares a one square metre shape at the last right click and opens the dialog for it. With a
// current element the new one becomes its child and is fitted to it; without one it is top-level.
void ElementActions::create_new_surface(std::optional<SurfaceKind> default_kind,
                                    std::optional<QString> default_xml_type)
{
    const Plan* p = canvas_.plan();
    if (!p)
        return;
    const Surface* parent = canvas_.state().current_element
        ? canvas_.project().get_surface_by_id(*canvas_.state().current_element)
        : nullptr;

    ElementDialogRequest request;
    const Point at{canvas_.state().right_click_world_x, canvas_.state().right_click_world_y};
    // Also the unit for the measure below. At 0.01 m per pixel the square is 100 by 100 pixels; a
    // child cut to 50 by 100 has half that area, so its measure is 0.5.
    const Geometry square = new_square_geometry(canvas_.plan_id(), at, p->scale_m_per_pixel);
    request.geometry = parent
        ? new_child_geometry(canvas_.plan_id(), at, p->scale_m_per_pixel, *parent)
        : square;
    // 1 m², or the part of it a smaller parent leaves.
    request.measure = polygon_area(request.geometry.points) / polygon_area(square.points);
    // A missing kind becomes an opening under a parent and a wall on the empty sheet.
    const SurfaceKind kind
        = default_kind.value_or(parent ? SurfaceKind::Ouverture : SurfaceKind::Mur);
    request.default_kind = kind;
    // Tested before the general opening rule, so a trap keeps its single type whatever its parent
    // would allow.
    if (default_xml_type == TREMIE) {
        request.default_xml_type = TREMIE;
        request.allowed_xml_types = QStringList{TREMIE};
    } else if (parent && kind == SurfaceKind::Ouverture) {
        // A parent without an xml type is looked up with an empty string.
        const QStringList allowed
            = allowed_opening_types_for_parent_type(parent->xml_type.value_or(QString()));
        request.allowed_xml_types = allowed;
        // A door asked for under a parent without plain doors is that parent's kind of door.
        const QString converted = ::veltrac::convert_parent_xml_type_for_child(
            *parent, SurfaceKind::Ouverture, default_xml_type.value_or(QString()));
        // The requested type wins if the parent allows it, then its converted form, then the first
        // allowed type. value(0) gives an empty string when the list is empty, so no index runs
        // out of range.
        if (default_xml_type && allowed.contains(*default_xml_type))
            request.default_xml_type = *default_xml_type;
        else if (default_xml_type && allowed.contains(converted))
            request.default_xml_type = converted;
        else
            request.default_xml_type = allowed.value(0);
    } else {
        // A top-level element or a child of another kind takes the requested type as it is,
        // including none at all.
        request.default_xml_type = default_xml_type;
    }
    if (parent) {
        // The parent's id and orientation go into the request as values, since the parent pointer
        // may not be valid any more when the dialog is confirmed.
        request.parent_id = parent->id;
        request.inherited_orientation = parent->orientation;
    }
    request.on_create = [this](Surface s) { canvas_.add_element_to_project(std::move(s)); };
    // Cancelling removes the temporary shape and its points; nothing has been added to the project
    // by then.
    request.on_cancel = [this] { canvas_.tools().cleanup_temp_rectangle(); };
    open_element_dialog(std::move(request));
}

void ElementActions::add_tremie(const Surface& parent)
{
    // create_new_surface takes its parent from current_element and copies what it needs before it
    // returns, so the override has to last only for this call.
    const CurrentElementScope scope(canvas_.state().current_element, parent.id);
    create_new_surface(parent.kind, TREMIE);
}

void ElementActions::add_local_u_value(const Surface& parent)
{
    const CurrentElementScope scope(canvas_.state().current_element, parent.id);
    // The child takes over both the kind and the xml type of its parent, so it describes a part of
    // the same construction.
    create_new_surface(parent.kind, parent.xml_type);
}

// ------------------------------------------------------------------ editing

void ElementActions::edit_current()
{
    // A family selected in the inventory is edited as a whole unless the menu was opened on an
    // element outside it.
    const auto& current = canvas_.state().current_element;
    if (!canvas_.selection().selected_group().isEmpty()
        && (!current || canvas_.selection().selected_group().contains(*current)))
        return edit_group(canvas_.selection().selected_group());
    // Reached when no family is selected or when the menu's element lies outside it. An id that no
    // longer names a surface opens nothing.
    if (current)
        if (Surface* s = canvas_.project().get_surface_by_id(*current))
            edit_element(*s);
}

void ElementActions::edit_element(Surface& element)
{
    // When set, this hook takes over the whole edit and the dialog below is not opened.
    if (element_editor)
        return element_editor(element);
    ElementDialogOptions options;
    options.form.parent_id = element.parent_id;
    options.on_edit = [this](Surface& original, const Surface& updated) {
        update_element(original, updated);
    };
    open_edit_dialog(element, std::move(options));
}

void ElementActions::edit_group(const QStringList& group_ids)
{
    std::vector<QString> ids;
    // Ids whose surface has gone are dropped, so the lookup of the first id further down cannot
    // give null.
    for (const QString& id : group_ids)
        if (canvas_.project().get_surface_by_id(id))
            ids.push_back(id);
    if (ids.empty())
        return;
    ElementDialogOptions options;
    options.form.group_ids = ids;
    options.on_group_edit = [this](const Surface& updated, const std::vector<Surface*>& group) {
        update_group(updated, group);
    };
    // The first surviving member supplies the shape, area and id the form starts from; the
    // confirmed values then go to the whole group through update_group.
    open_edit_dialog(*canvas_.project().get_surface_by_id(ids.front()), std::move(options));
}

void ElementActions::open_edit_dialog(const Surface& element, ElementDialogOptions options)
{
    // An element without a shape has nothing for the form to edit, so no dialog opens.
    if (!element.geometry)
        return;
    // The dialog works on a copy of the shape; the element changes only when it is confirmed.
    Geometry working;
    // The item ids in canvas_id are not copied, so the working shape does not lay claim to the
    // items that show the element.
    working.source = element.geometry->source;
    working.type = element.geometry->type;
    working.points = element.geometry->points;
    working.is_rectangle = element.geometry->is_rectangle;
    working.label = element.geometry->label;
    // Leftovers of an earlier drawing are removed first, so they do not mix with the preview of
    // this dialog.
    canvas_.labels().forget_preview();
    canvas_.delete_tag(QStringLiteral("temp"));
    canvas_.delete_tag(QStringLiteral("preview_polygon"));

    options.form.geometry = std::move(working);
    options.form.area = element.area_gross;
    options.form.element_id = element.id;
    if (const Plan* p = canvas_.plan())
        options.form.scale = p->scale_m_per_pixel;
    new ElementDialog(dialog_context(), std::move(options), &canvas_);
}

// Applies a confirmed edit. The order matters: the family rule for properties, removal of the old
// items, the new values, the children, the family rule for shapes, drawing, the bridge and finally
// the snapshot.
void ElementActions::update_element(Surface& original, const Surface& updated)
{
    // The id is copied and the element looked up again after the family rule has run; original is
    // not used past this line.
    const QString id = original.id;
    ::veltrac::ensure_unique_after_property_change(canvas_.project(), id, updated);
    Surface* e = canvas_.project().get_surface_by_id(id);
    if (!e)
        return;
    // The old items are erased while the element still holds their ids and its old shape.
    canvas_.erase_element_items(*e);
    canvas_.labels().clear_previews();

    // Only the points come from the dialog; the sheet and the type of the shape stay those of the
    // element.
    if (e->geometry && updated.geometry)
        e->geometry->points = updated.geometry->points;
    e->code = updated.code;
    // Saved before copy_edit_fields, which can replace the family with that of the edited copy. It
    // is the value put back below when the field ends up empty.
    const std::optional<QString> old_family = e->original_code;
    if (e->geometry)
        e->geometry->label = e->code;
    copy_edit_fields(*e, updated);

    // Comes after the fields are copied, so the children receive the new values and not the old
    // ones.
    propagate_to_children(*e);
    const bool detached = ::veltrac::ensure_unique_after_geometry_change(canvas_.project(), id);
    // The old family comes back only when the shape rule kept the element: one that left its
    // family for a new shape must not rejoin it under its fresh code.
    if (!detached && (!e->original_code || e->original_code->isEmpty()))
        e->original_code = old_family;

    // Overlay items are deleted before their ids are cleared; the redraw that follows starts from
    // an empty list.
    for (CanvasItemId item : e->_overlay_ids)
        canvas_.delete_item(item);
    e->_overlay_ids.clear();
    canvas_.redraw_element(*e);

    // The bridge follows the new outline before the snapshot, so undo restores both together.
    bool opening = e->kind == SurfaceKind::Ouverture;
    // The edited element counts if it is an opening itself, and so do its direct children, since a
    // new outline of the parent can affect them.
    for (const Surface& s : canvas_.project().surfaces)
        opening |= s.parent_id == id && s.kind == SurfaceKind::Ouverture;
    if (opening)
        update_openings_thermal_bridge();
    canvas_.document_link().record_drawn_change();
    // The edited element ends up selected alone, and the family is forgotten without touching how
    // its members look.
    canvas_.selection().set_selected_element(id);
    canvas_.selection().forget_selected_group();
    canvas_.delete_tag(QStringLiteral("preview"));
    canvas_.redraw_all();
}

void ElementActions::update_group(const Surface& updated, const std::vector<Surface*>& group)
{
    QStringList ids;
    bool opening = false;
    // The sheet on which the dialog's shape was measured, or the canvas's own plan if the edit
    // carries no shape.
    const Plan* here = updated.geometry ? canvas_.project().plans.find(updated.geometry->source)
                                        : canvas_.plan();
    for (Surface* member : group) {
        if (!member)
            continue;
        ids << member->id;
        // Members on other sheets keep the dialog's size in metres, not in pixels.
        const Plan* own = member->geometry ? canvas_.project().plans.find(member->geometry->source)
                                           : nullptr;
        // Converts pixels of the dialog's sheet into pixels of the member's sheet. A side of 100
        // pixels at 0.02 m is 2 m; on a sheet at 0.01 m the factor is 2 and the side becomes 200
        // pixels, again 2 m. Without both plans the size is taken over unchanged.
        const double factor = here && own ? here->scale_m_per_pixel / own->scale_m_per_pixel : 1.0;
        // The area is computed again only if the call reports a change and the member has a shape,
        // and it uses the member's own sheet.
        if (apply_group_values(*member, updated, factor) && member->geometry)
            ::veltrac::update_element_area(canvas_.project(), member->id,
                                           member->geometry->source);
        opening |= member->kind == SurfaceKind::Ouverture;
        // This canvas draws one sheet, so members on other sheets are changed in the project but
        // not drawn here.
        if (member->geometry && member->geometry->source == canvas_.plan_id())
            canvas_.redraw_element(*member);
    }
    if (opening)
        update_openings_thermal_bridge();
    // Recorded once after the loop, so a single undo takes back the edit of the whole family.
    canvas_.document_link().record_drawn_change();
    // Selecting by the collected ids gives the redrawn members the selected look again.
    canvas_.selection().set_selected_group(ids);
}

void ElementActions::propagate_to_children(const Surface& parent)
{
    ::veltrac::propagate_to_children(canvas_.project(), parent.id, canvas_.app().language());
}

// ------------------------------------------------------------------ lock and background

void ElementActions::send_to_background(Surface* element)
{
    if (!element)
        return;
    // The background flag always comes with the lock here, so an element sent to the back is
    // locked there as well.
    element->is_background = true;
    element->is_locked = true;
    canvas_.redraw_all();
    canvas_.selection().clear_selection();
}

void ElementActions::lock_element(Surface* element)
{
    if (!element)
        return;
    // Only the lock is set. Clearing the selection takes the handles and the selected look off the
    // element.
    element->is_locked = true;
    canvas_.selection().clear_selection();
}

void ElementActions::unsend_from_background(Surface* element)
{
    if (!element)
        return;
    // Clears both flags whichever one was set, because the menu offers the same entry for locked
    // and for background elements.
    element->is_background = false;
    element->is_locked = false;
    canvas_.redraw_all();
    canvas_.selection().clear_selection();
}

// ------------------------------------------------------------------ deletion

void ElementActions::delete_current()
{
    if (!canvas_.state().current_element
        || !canvas_.project().get_surface_by_id(*canvas_.state().current_element))
        return;
    // The delete key acts on the selected element, so the menu's element has to be selected first.
    canvas_.selection().set_selected_element(*canvas_.state().current_element);
    // The inventory deletes its selected family first: this entry is about the element.
    if (Sidebar* sidebar = canvas_.app().sidebar())
        sidebar->set_selected_group({});
    canvas_.tools().on_delete_key();
}

// ------------------------------------------------------------------ families

void ElementActions::ensure_unique_after_geometry_change(Surface& element)
{
    ::veltrac::ensure_unique_after_geometry_change(canvas_.project(), element.id);
}

void ElementActions::update_element_area(Surface& element)
{
    shared::update_element_measure(canvas_.project(), element.id, canvas_.plan_id());
}

void ElementActions::update_openings_thermal_bridge()
{
    shared::update_openings_bridge(canvas_.project(), canvas_.plan_id());
}

void ElementActions::duplicate_current()
{
    if (!canvas_.state().current_element)
        return;
    // Without a result nothing was copied, and neither an undo step nor a new selection follows.
    const auto result = duplicate_element(canvas_.project(), *canvas_.state().current_element);
    if (!result)
        return;
    canvas_.document_link().record_change();
    // Moves the selection to the copy, so the next action applies to it and not to the source.
    canvas_.selection().set_selected_element(result->copy_ids.value(0));
}

void ElementActions::multiply_current()
{
    if (!canvas_.state().current_element)
        return;
    // The grid applies to the element under the menu when the dialog is confirmed; the dialog
    // shows itself and deletes itself when closed.
    new MultiplyDialog(
        &canvas_, canvas_.app().language(), [this](int nx, double dx, int ny, double dy) {
            if (canvas_.state().current_element)
                do_multiply(*canvas_.state().current_element, nx, dx, ny, dy);
        });
}

void ElementActions::do_multiply(const QString& element_id, int nx, double dx_m, int ny,
                              double dy_m)
{
    // The source fills one cell of the grid, so 3 by 4 makes 11 copies. The cast comes before the
    // product: 100000 by 100000 would overflow an int.
    const long long copies = (long long)nx * ny - 1;
    // The counts are checked too, because two negative ones have a positive product: -20 by -30
    // would look like 599 copies.
    if (nx >= 1 && ny >= 1 && copies > MAX_MULTIPLY_COPIES) {
        canvas_.prompter().warn(&canvas_, canvas_.tr_key(QStringLiteral("multiply_title")),
                              canvas_.tr_key(QStringLiteral("multiply_too_many"),
                                     {{QStringLiteral("count"), copies},
                                      {QStringLiteral("max"), MAX_MULTIPLY_COPIES}}));
        return;
    }
    const auto result = ::veltrac::do_multiply(canvas_.project(), element_id, nx, dx_m, ny, dy_m);
    if (!result)
        return;
    // Openings and copied children can change elements beyond the copies, so the whole sheet is
    // redrawn. In the simple case drawing the source and its copies is enough.
    if (result->added_opening || !result->child_copy_ids.isEmpty()) {
        canvas_.redraw_all();
    } else {
        if (Surface* s = canvas_.project().get_surface_by_id(element_id))
            canvas_.redraw_element(*s); // its label now names the family
        for (const QString& id : result->copy_ids)
            if (Surface* s = canvas_.project().get_surface_by_id(id))
                canvas_.redraw_element(*s);
    }
    // Comes after both kinds of redraw, so the recorded change matches what the sheet already
    // shows.
    canvas_.document_link().record_drawn_change();
}

} // namespace veltrac
