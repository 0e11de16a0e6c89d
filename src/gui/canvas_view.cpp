/*
 * Shows one sheet of the project as a graphics view whose scene coordinates are widget pixels, and
 * hands mouse, wheel and key input to its helper objects. World items hang under root_, whose
 * transform carries zoom and offsets, while screen items sit directly in the scene. Items
 * registered here get an id and tags, and each element's geometry keeps the ids of what draws it,
 * so that a redraw can find and delete the old items first. A full redraw deletes by tag and
 * rebuilds from the project, whereas redraw_element replaces one element. During a pan, elements
 * far outside the view are moved under the hidden parked_ root, and they must come back before the
 * zoom changes.
 */
#include "canvas_view.h"

#include "canvas/canvas_navigation.h"
#include "canvas/canvas_selection.h"
#include "canvas/canvas_snapping.h"
#include "canvas/canvas_tools.h"
#include "canvas/element_actions.h"
#include "canvas/home_screen.h"
#include "canvas/right_button.h"
#include "canvas/canvas_items.h"
#include "canvas/sheet_background.h"
#include "canvas_host.h"
#include "models.h"
#include "prompter.h"

#include <QFocusEvent>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace veltrac {

namespace {

// Keeps the project's order, which becomes the stacking order within each pass of redraw_all,
// since later items are put on top.
std::vector<Surface*> sheet_surfaces(Project& project, const QString& plan_id)
{
    std::vector<Surface*> out;
    for (Surface& s : project.surfaces)
        if (s.geometry && s.geometry->source == plan_id)
            out.push_back(&s);
    return out;
}

} // namespace

// The helpers receive this view while it is still being built. They are created in the order the
// class declares them, whatever the order written here.
CanvasView::CanvasView(CanvasHost& host, Project& project, const QString& plan_id,
                       QWidget* parent)
    : QGraphicsView(parent), host_(host), project_(&project), plan_id_(plan_id),
      scene_(new QGraphicsScene(this)), root_(new WorldRoot), parked_(new WorldRoot),
      snapping_(std::make_unique<CanvasSnapping>(*this)),
      background_(std::make_unique<SheetBackground>(*this)),
      labels_(std::make_unique<CanvasLabels>(*this)),
      home_(std::make_unique<HomeScreen>(*this)),
      actions_(std::make_unique<ElementActions>(*this)),
      selection_(std::make_unique<CanvasSelection>(*this)),
      tools_(std::make_unique<CanvasTools>(*this)),
      navigation_(std::make_unique<CanvasNavigation>(*this)),
      right_button_(std::make_unique<RightButton>(*this)),
      document_link_(std::make_unique<CanvasDocumentLink>(*this))
{
    // Set in the body, when both helpers exist: the background announces new line work without
    // knowing who listens.
    background_->line_work_changed = [this](DxfRecords dxf, const LineSegments& pdf_lines) {
        snapping_->line_work_changed(std::move(dxf), pdf_lines);
    };
    setObjectName(QStringLiteral("canvas"));
    // Pans and zooms move everything under root_ at once, so a spatial index would have to be
    // brought up to date again and again.
    scene_->setItemIndexMethod(QGraphicsScene::NoIndex);
    scene_->setBackgroundBrush(Qt::white);
    scene_->addItem(root_);
    // Hidden parent for elements out of view: Qt neither paints the children of an invisible item
    // nor finds them in a search.
    parked_->setVisible(false);
    scene_->addItem(parked_);
    setScene(scene_);
    // The scene's coordinates are the widget's pixels: no scrolling, no centring, no frame.
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // With an anchor, Qt would shift the view by itself on a transform or a resize, and scene
    // coordinates would no longer be widget pixels.
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setResizeAnchor(QGraphicsView::NoAnchor);
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    setOptimizationFlags(QGraphicsView::DontAdjustForAntialiasing);
    setRenderHint(QPainter::TextAntialiasing);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Placeholder until redraw_all sets the widget's size. An explicit rectangle also keeps Qt
    // from growing the scene to the bounds of its items.
    setSceneRect(0, 0, 1, 1);

    if (Plan* p = plan()) {
        if (!p->dxf_data)
            p->dxf_data = QByteArray();
        last_view_ = {p->zoom, p->offset_x, p->offset_y};
    }
    // Made equal beforehand, so the first apply_view sets only the root's transform; there are no
    // elements yet to be told a zoom.
    applied_zoom_ = last_view_.zoom;
    apply_view();

    // Only the home tab shows the logo; it is loaded when a canvas becomes one.
    home_->load_colors();
}

// Defined here, where the helper types are complete, as their unique_ptr members need for
// deletion.
CanvasView::~CanvasView() = default;

Plan* CanvasView::plan()
{
    // Looked up at each call, not kept, because set_project can swap the project underneath. Null
    // when the project has no record of this sheet, so callers must test it.
    return project_->plans.find(plan_id_);
}

const Plan* CanvasView::plan() const
{
    return project_->plans.find(plan_id_);
}

QString CanvasView::tr_key(const QString& key, const TrArgs& args) const
{
    return args.empty() ? veltrac::tr(host_.language(), key)
                        : veltrac::tr(host_.language(), key, args);
}

void CanvasView::set_project(Project& project)
{
    // Switched first: from here on plan() finds the record in the new project, and the steps below
    // write to that one.
    project_ = &project;
    // The restored record of this sheet comes from a snapshot; keep what the user sees now.
    if (Plan* p = plan()) {
        p->zoom = last_view_.zoom;
        p->offset_x = last_view_.offset_x;
        p->offset_y = last_view_.offset_y;
        if (!p->dxf_data)
            p->dxf_data = QByteArray();
    }
    // The selection and the drag state refer to elements of the project just replaced, so they are
    // dropped before anything is drawn from the new one.
    selection_->reset();
    state_.current_element.reset();
    state_.dragging_element.reset();
    state_.dragging_point_index.reset();
    state_.drag_start_point.reset();
    // Must be false before the redraw below: while it is set, redraw_all returns once the old
    // items are deleted and draws nothing.
    state_.is_dragging = false;
    state_.editing_points.clear();
    if (const Plan* p = plan())
        background_->sync_with(*p);
    redraw_all();
}

// ------------------------------------------------------------------ items

CanvasItemId CanvasView::register_item(QGraphicsItem* item, const QStringList& tags)
{
    // Numbered across all canvases: an id kept on an element of another sheet never names an
    // item of this one.
    static CanvasItemId next_id = 1;
    const CanvasItemId id = next_id++;
    item->setData(ItemTagsKey, tags);
    item->setData(ItemIdKey, QVariant::fromValue<qulonglong>(id));
    item->setZValue(++z_top_); // new items go on top, as on a Tk canvas
    items_.insert(id, item);
    // elements_ holds bare item pointers and bounds for panning; this makes the next
    // park_outside_view build it anew.
    elements_stale_ = true;
    return id;
}

CanvasItemId CanvasView::add_world_item(QGraphicsItem* item, const QStringList& tags)
{
    item->setParentItem(root_);
    return register_item(item, tags);
}

CanvasItemId CanvasView::add_screen_item(QGraphicsItem* item, const QStringList& tags)
{
    scene_->addItem(item);
    const CanvasItemId id = register_item(item, tags);
    // Listed a second time so that screen_fixed_rects can go through the few screen items without
    // searching all of items_.
    screen_items_.insert(id, item);
    return id;
}

void CanvasView::delete_item(CanvasItemId id)
{
    // take() gives null for an id that is not registered, so deleting an id twice, or one whose
    // item went with its tag, does nothing. redraw_element relies on this.
    if (QGraphicsItem* it = items_.take(id)) {
        screen_items_.remove(id);
        elements_stale_ = true;
        delete it;
    }
}

void CanvasView::forget_item(std::optional<CanvasItemId>& id)
{
    if (id)
        delete_item(*id);
    id.reset();
}

void CanvasView::delete_tag(const QString& tag)
{
    // Goes through items_ and not the scene's root, so parked elements carrying the tag are
    // deleted too. erase() returns the next position, which keeps the loop valid while entries go.
    for (auto it = items_.begin(); it != items_.end();) {
        if (it.value()->data(ItemTagsKey).toStringList().contains(tag)) {
            screen_items_.remove(it.key());
            elements_stale_ = true;
            delete it.value();
            it = items_.erase(it);
        } else {
            ++it;
        }
    }
}

QList<CanvasItemId> CanvasView::find_withtag(const QString& tag) const
{
    QList<std::pair<double, CanvasItemId>> found;
    for (auto it = items_.cbegin(); it != items_.cend(); ++it)
        if (it.value()->data(ItemTagsKey).toStringList().contains(tag))
            found.push_back({it.value()->zValue(), it.key()});
    // Sorted by z value, so the result runs from the lowest item to the topmost; equal values fall
    // back to the id.
    std::sort(found.begin(), found.end());
    QList<CanvasItemId> out;
    for (const auto& f : found)
        out << f.second;
    return out;
}

QStringList CanvasView::gettags(CanvasItemId id) const
{
    const QGraphicsItem* it = item(id);
    return it ? it->data(ItemTagsKey).toStringList() : QStringList();
}

void CanvasView::raise_tag(const QString& tag)
{
    // Goes from the lowest up, so the raised items keep their order among themselves: with z_top_
    // at 9, items at 3 and 7 become 10 and 11.
    for (CanvasItemId id : find_withtag(tag))
        items_.value(id)->setZValue(++z_top_);
}

void CanvasView::lower_item(CanvasItemId id)
{
    // Each call takes the next lower value, so the item lowered last lies lowest among its
    // siblings. Qt compares z values between siblings only, so a world item is never ordered
    // directly against a screen item.
    if (QGraphicsItem* it = item(id))
        it->setZValue(--z_bottom_);
}

QList<CanvasItemId> CanvasView::find_overlapping(const QRectF& screen) const
{
    // Elements parked outside the view are not found by the scene: those the rectangle meets
    // come back first.
    if (any_parked_ && !viewport()->rect().contains(screen.toAlignedRect()))
        const_cast<CanvasView*>(this)->unpark_meeting(screen);
    QList<CanvasItemId> out;
    // The rectangle is in widget pixels, which are the scene's coordinates. Ascending order puts
    // the topmost hit last.
    const auto hits = scene_->items(screen, Qt::IntersectsItemShape, Qt::AscendingOrder);
    for (QGraphicsItem* it : hits) {
        // The search can also return items that were never registered, such as children of a
        // registered one; these carry no id and are left out.
        const QVariant id = it->data(ItemIdKey);
        if (id.isValid() && items_.contains(id.toULongLong()))
            out << id.toULongLong();
    }
    return out;
}

// ------------------------------------------------------------------ view

ViewTransform CanvasView::view() const
{
    // The plan's record decides; last_view_ only serves while the project has no such plan.
    if (const Plan* p = plan())
        return {p->zoom, p->offset_x, p->offset_y};
    return last_view_;
}

void CanvasView::apply_view()
{
    const ViewTransform v = view();
    last_view_ = v;
    // Maps world units to pixels: at zoom 2 and offset_x 10, a world x of 5 lands on pixel 2 * 5 +
    // 10 = 20.
    root_->setTransform(QTransform(v.zoom, 0, 0, v.zoom, v.offset_x, v.offset_y));
    // Only a changed zoom has to reach the elements one by one; a pan ends with the transform
    // above. The loop visits the children of root_, so an element parked at that moment would keep
    // its old zoom.
    if (v.zoom != applied_zoom_) {
        applied_zoom_ = v.zoom;
        for (QGraphicsItem* child : root_->childItems())
            if (auto* e = dynamic_cast<ElementItem*>(child))
                e->set_zoom(v.zoom);
    }
}

void CanvasView::store_view(const ViewTransform& v)
{
    navigation_->stop_fitting();
    // Written to the plan when there is one, since view() reads it from there; last_view_ then
    // follows in apply_view.
    if (Plan* p = plan()) {
        p->zoom = v.zoom;
        p->offset_x = v.offset_x;
        p->offset_y = v.offset_y;
    } else {
        last_view_ = v;
    }
}

void CanvasView::set_view(const ViewTransform& v, bool redraw_scale_bar)
{
    store_view(v);
    // Before apply_view, so that the elements under parked_ are back under root_ when a new zoom
    // is handed out.
    unpark_all();
    apply_view();
    if (redraw_scale_bar)
        labels_->draw_scale_bar(); // new items, so above everything else
}

void CanvasView::scroll_view(const ViewTransform& v)
{
    // Meant for shifts at an unchanged zoom: parked elements stay where they are, and apply_view
    // would not tell them a new one. Parking comes last because it measures with the new
    // transform.
    store_view(v);
    apply_view();
    park_outside_view();
}

void CanvasView::park_outside_view()
{
    // The bounds are read from the items again only after an element changed somewhere: a
    // pan then runs over a compact list, not over the items spread through memory.
    if (std::exchange(elements_stale_, false) || elements_seen_ != ElementItem::changes()) {
        elements_.clear();
        for (QGraphicsItem* it : std::as_const(items_))
            if (auto* e = dynamic_cast<ElementItem*>(it))
                elements_.push_back({e->boundingRect(), e, e->parked()});
    }
    // Far cheaper than the scene's passes over every item under the root, which a pan moves.
    // An element comes back as soon as it reaches the view, and is parked only once well
    // beyond it, so that a drag to and fro does not move the same items in and out at every
    // step.
    const QRectF shown = QRectF(viewport()->rect()).adjusted(-2, -2, 2, 2);
    // For a view 800 pixels wide, shown spans -2 to 802 and kept -66 to 866. An element whose left
    // edge is at 830 stays if it is present, but once parked it returns only when it reaches 802.
    const QRectF kept = shown.adjusted(-64, -64, 64, 64);
    const QTransform t = root_->transform();
    for (ParkedEntry& entry : elements_) {
        // The stored bounds are in world units, so they stay valid through a pan and only the
        // transform differs from step to step.
        const QRectF box = t.mapRect(entry.bounds);
        if (entry.parked) {
            if (box.intersects(shown)) {
                entry.item->set_parked(nullptr);
                entry.parked = false;
            }
        } else if (!box.intersects(kept)) {
            entry.item->set_parked(parked_);
            entry.parked = true;
            // Means that something may be parked. It is not cleared when single elements return,
            // only by unpark_all, which copes with finding none.
            any_parked_ = true;
        }
    }
    // Read after the loop, so that changes counted while parking do not make the list just used
    // look outdated at the next step.
    elements_seen_ = ElementItem::changes();
}

void CanvasView::unpark_meeting(const QRectF& screen)
{
    // An entry may point to an item deleted since the list was built, so an outdated list must not
    // be followed; unpark_all works from parked_'s own children instead.
    if (elements_stale_ || elements_seen_ != ElementItem::changes()) {
        unpark_all(); // the list may no longer tell where they are
        return;
    }
    const QTransform t = root_->transform();
    for (ParkedEntry& entry : elements_)
        if (entry.parked && t.mapRect(entry.bounds).intersects(screen)) {
            entry.item->set_parked(nullptr);
            entry.parked = false;
        }
    elements_seen_ = ElementItem::changes();
}

void CanvasView::unpark_all()
{
    if (!std::exchange(any_parked_, false))
        return;
    // The last first: each leaves the end of the list, which costs nothing to shorten.
    const QList<QGraphicsItem*> parked = parked_->childItems();
    // childItems() returned a copy, so items may leave the parent during the loop. The cast holds
    // only as long as nothing but an ElementItem is put under parked_.
    for (auto it = parked.crbegin(); it != parked.crend(); ++it)
        static_cast<ElementItem*>(*it)->set_parked(nullptr);
}

QList<QRect> CanvasView::screen_fixed_rects() const
{
    QList<QRect> rects;
    const auto blank = background_->blank_item();
    const QGraphicsItem* blank_item = blank ? item(*blank) : nullptr;
    // The canvas's own list: the scene's would be sorted by stacking order at every pan step.
    for (QGraphicsItem* it : std::as_const(screen_items_))
        // The blank sheet is one colour all over: moved, it is still right.
        if (it != blank_item && it->isVisible())
            rects << it->sceneBoundingRect().toAlignedRect().adjusted(-2, -2, 2, 2);
    return rects;
}

Surface* CanvasView::get_element_by_canvas_id(CanvasItemId id)
{
    // Searches canvas_id only. An element drawn without a shape has its id in label_id or
    // _overlay_ids and is not found here, so the result is null.
    for (Surface& s : project_->surfaces)
        if (s.geometry && s.geometry->source == plan_id_
            && std::find(s.geometry->canvas_id.begin(), s.geometry->canvas_id.end(), id)
                != s.geometry->canvas_id.end())
            return &s;
    return nullptr;
}

// ------------------------------------------------------------------ redraw

void CanvasView::showEvent(QShowEvent* event)
{
    QGraphicsView::showEvent(event);
    background_->hold_picture(true);
}

void CanvasView::hideEvent(QHideEvent* event)
{
    QGraphicsView::hideEvent(event);
    // A sheet out of sight keeps no picture of its own: the cache decides what stays.
    background_->release_picture();
}

void CanvasView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    unpark_all(); // a larger view shows more of the sheet
    // A fit is tried only when one is pending. If it reports that it could not fit, nothing has
    // been redrawn yet and the full redraw is still due.
    if (!navigation_->fit_pending() || !navigation_->fit_to_sheet()) // a fit redraws already
        redraw_all();
}

void CanvasView::redraw_all()
{
    ++redraw_count_;
    for (const char* tag : {"world", "preview", "ui", "dimension"})
        delete_tag(QString::fromLatin1(tag));
    unpark_all(); // what the tags above left
    labels_->clear_previews();
    labels_->forget_scale_bar();
    // The scene covers exactly the widget, which together with the top-left alignment makes scene
    // coordinates equal to pixels. The minimum of 1 covers a widget that has no size yet.
    setSceneRect(0, 0, std::max(1, width()), std::max(1, height()));
    apply_view();
    if (state_.is_dragging)
        return;

    // Only this sheet's items are gone; the other canvases keep theirs.
    for (Surface& s : project_->surfaces)
        if (s.geometry && s.geometry->source == plan_id_) {
            // Only the ids are forgotten here: the element items carry the "world" tag and were
            // deleted with it above.
            s.geometry->canvas_id.clear();
            s.geometry->label_id.reset();
            s._overlay_ids.clear();
        }

    // Comes before the elements because each new item is stacked above the earlier ones.
    background_->draw();

    // Background-layer elements first, so everything else lies above them. Drawing does not
    // add or remove surfaces, so the pointers stay valid.
    const auto surfaces = sheet_surfaces(*project_, plan_id_);
    labels_->hold_host_labels(true);
    for (Surface* s : surfaces)
        if (s->is_background)
            redraw_element(*s);
    for (Surface* s : surfaces)
        if (!s->is_background && !is_openings_bridge(*s))
            redraw_element(*s);
    labels_->hold_host_labels(false);

    for (Dimension& d : project_->dimensions)
        if (d.geometry.source == plan_id_)
            labels_->draw_dimension(d);

    if (is_home_)
        home_->draw();
    else
        delete_tag(QStringLiteral("home"));
    // The scale bar is created first and then all "ui" items are raised, so they end up above the
    // elements and dimensions drawn before.
    labels_->draw_scale_bar();
    raise_tag(QStringLiteral("ui"));
    selection_->apply_group_look();
}

// ------------------------------------------------------------------ elements

void CanvasView::redraw_element(Surface& surface)
{
    if (!surface.geometry || surface.geometry->points.empty() || is_openings_bridge(surface))
        return;
    Geometry& g = *surface.geometry;
    // One id can appear twice, as a closed element with a code has the same item in canvas_id and
    // label_id; the second delete_item finds nothing. The ids are copied because the lists are
    // emptied below.
    std::vector<CanvasItemId> old = g.canvas_id;
    if (g.label_id)
        old.push_back(*g.label_id);
    old.insert(old.end(), surface._overlay_ids.begin(), surface._overlay_ids.end());
    for (CanvasItemId id : old)
        delete_item(id);
    g.canvas_id.clear();
    g.label_id.reset();
    surface._overlay_ids.clear();

    const QColor color(surface_color(surface));
    const bool selected = selection_->is_selected(surface.id);
    const QColor outline = selected ? QColor(Qt::blue) : color;
    QStringList tags = {QStringLiteral("world")};
    if (surface.is_background)
        tags << QStringLiteral("layer_background");

    // One item draws the shape together with its code. It needs the current zoom at creation,
    // since apply_view passes a zoom on only when it changes.
    auto* e = new ElementItem(surface.id, view().zoom);
    e->set_colors(color, outline);
    e->set_pen_width(selected ? 3 : 2);
    const bool polyline = g.type == QLatin1String("polyline");
    if (polyline) {
        // An empty point marks a gap in the line: A, B, gap, C, D gives the runs A-B and C-D.
        // Starting with one empty run means back() is valid from the first point on.
        std::vector<QPolygonF> runs(1);
        for (const auto& p : g.points) {
            if (p)
                runs.back() << QPointF(p->x, p->y);
            else
                runs.emplace_back();
        }
        e->set_runs(std::move(runs));
    } else {
        // A closed shape has no gaps, so empty points are skipped and their neighbours joined.
        QPolygonF poly;
        for (const auto& p : g.points)
            if (p)
                poly << QPointF(p->x, p->y);
        e->set_polygon(poly);
    }
    std::vector<ElementItem::Label> labels;
    if (!g.label.isEmpty() && !polyline) {
        // Both a normal and an outside style are handed over, as the label's place is worked out
        // here only once.
        const Point at = code_label_position(g);
        ElementItem::Label code{QPointF(at.x, at.y), {}, g.label,
                                ElementItem::styles(ElementItem::CodeStyle), false};
        code.role = ElementItem::Code;
        code.outside_style = ElementItem::styles(ElementItem::CodeOutsideStyle);
        labels.push_back(code);
    } else if (!g.label.isEmpty()) {
        // A thermal bridge names its code beside its longest segment.
        if (const auto seg = longest_segment(g)) {
            // The label is anchored at the segment's middle: from (0, 0) to (4, 2) that is (2, 1).
            // The segment goes along so that the item knows the direction. A line without a
            // longest segment gets no label.
            const auto& [a, b] = *seg;
            ElementItem::Label code{QPointF((a.x + b.x) / 2, (a.y + b.y) / 2), {}, g.label,
                                    ElementItem::styles(ElementItem::CodeOutsideStyle), false};
            code.role = ElementItem::Code;
            code.segment = QLineF(a.x, a.y, b.x, b.y);
            labels.push_back(code);
        }
    }
    e->set_labels(std::move(labels));
    const CanvasItemId id = add_world_item(e, tags);
    // The new id must land in at least one list, or the next redraw could not delete the item.
    // With a shape it goes into canvas_id; a closed element with a code also has it in label_id;
    // an item with neither falls to _overlay_ids.
    if (e->has_shape())
        g.canvas_id.push_back(id);
    if (!g.label.isEmpty() && !polyline)
        g.label_id = id;
    else if (!e->has_shape())
        surface._overlay_ids.push_back(id); // keeps the item findable for its overlays
    // Measurement labels stay hidden while the element or one of its vertices is dragged.
    if (!state_.dragging_element && !state_.dragging_point_index)
        labels_->draw_persistent_overlays(surface);
    // The element was just created anew on top of everything, so the handles of a selected one are
    // shown again after it. Rectangles get none, and neither does an element while something is
    // being dragged.
    if (selected && !g.is_rectangle && !state_.dragging_point_index && !state_.is_dragging)
        selection_->show_editing_points(surface);
}

void CanvasView::add_element_to_project(Surface surface)
{
    // The id and the kind are read first, because the surface is moved into the project below and
    // must not be used afterwards.
    const QString id = surface.id;
    const bool opening = surface.kind == SurfaceKind::Ouverture;
    project_->surfaces.push_back(std::move(surface));
    // The snapshot holds the bridge with the new opening, so undo and redo keep them together.
    if (opening)
        actions_->update_openings_thermal_bridge();
    document_link_->record_drawn_change();
    // Looked up by id rather than kept as a pointer from the insertion, since the steps in between
    // may have touched the list. Only the new element is drawn, not the whole sheet.
    if (Surface* s = project_->get_surface_by_id(id))
        redraw_element(*s);
    tools_->cleanup_temp_rectangle();
}

// ------------------------------------------------------------------ selection

void CanvasView::erase_element_items(Surface& element)
{
    // The overlay ids are left in place, with their items; delete_element removes those itself.
    if (!element.geometry)
        return;
    for (CanvasItemId id : element.geometry->canvas_id)
        delete_item(id);
    if (element.geometry->label_id)
        delete_item(*element.geometry->label_id);
    element.geometry->canvas_id.clear();
    element.geometry->label_id.reset();
}

Prompter& CanvasView::prompter()
{
    snapping_->clear_pointer_marks();
    return host_.prompter();
}

// ------------------------------------------------------------------ input

void CanvasView::set_cursor_name(const QString& name)
{
    cursor_name_ = name;
    // Built once, at the first call. A name missing from the table gives the plain arrow.
    static const QHash<QString, Qt::CursorShape> shapes = {
        {QStringLiteral("pencil"), Qt::CrossCursor},
        {QStringLiteral("bottom_tee"), Qt::UpArrowCursor},
        {QStringLiteral("dotbox"), Qt::PointingHandCursor},
        {QStringLiteral("hand2"), Qt::OpenHandCursor},
        {QStringLiteral("X_cursor"), Qt::ForbiddenCursor},
        {QStringLiteral("sizing"), Qt::SizeFDiagCursor},
        {QStringLiteral("fleur"), Qt::SizeAllCursor},
    };
    // Set on the viewport, the child widget that lies under the pointer, not on the view around
    // it.
    viewport()->setCursor(shapes.value(name, Qt::ArrowCursor));
}

void CanvasView::delete_element(Surface& element)
{
    // Removes what is drawn and the selection of it; the surface itself stays in the project, so
    // taking it out is left to the caller.
    erase_element_items(element);
    for (CanvasItemId id : element._overlay_ids)
        delete_item(id);
    element._overlay_ids.clear();
    if (selection_->is_selected(element.id)) {
        selection_->hide_editing_points();
        selection_->forget_selected_element();
    }
}

void CanvasView::wheelEvent(QWheelEvent* event)
{
    // Accepted even when nothing happens, so that a parent widget does not scroll instead.
    event->accept();
    const QPoint d = event->angleDelta();
    // A wheel that turns only sideways counts too. Only the sign is used: a delta of 15 moves one
    // step just as 120 does.
    const int delta = d.y() != 0 ? d.y() : d.x();
    if (delta == 0)
        return;
    navigation_->wheel_step(delta > 0, event->position());
}

void CanvasView::mousePressEvent(QMouseEvent* event)
{
    // Read again at each press and move but not at the release, which therefore works with the
    // state of the last move. The base class is not called, so Qt does not deliver the mouse to
    // the items itself.
    state_.angle_lock = event->modifiers().testFlag(Qt::ShiftModifier);
    if (event->button() == Qt::LeftButton)
        tools_->on_click(event->position());
    else if (event->button() == Qt::RightButton)
        right_button_->press(event->position());
}

void CanvasView::mouseMoveEvent(QMouseEvent* event)
{
    state_.angle_lock = event->modifiers().testFlag(Qt::ShiftModifier);
    // A move event names no button of its own, so the held ones are asked; with both held, the
    // left one wins.
    if (event->buttons() & Qt::LeftButton)
        tools_->on_drag(event->position());
    else if (event->buttons() & Qt::RightButton)
        right_button_->drag(event->position());
    else
        tools_->on_motion(event->position());
}

void CanvasView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        tools_->on_release(event->position());
    else if (event->button() == Qt::RightButton)
        right_button_->release(event->position());
}

void CanvasView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Not the base class: it would deliver a second press.
    if (event->button() == Qt::LeftButton)
        tools_->on_double_click(event->position());
}

void CanvasView::leaveEvent(QEvent* event)
{
    snapping_->clear_pointer_marks();
    QGraphicsView::leaveEvent(event);
}

void CanvasView::focusOutEvent(QFocusEvent* event)
{
    // A dialog or a menu took the keyboard: the pointer is over it, not over the sheet.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        snapping_->clear_pointer_marks();
    QGraphicsView::focusOutEvent(event);
}

void CanvasView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        tools_->on_delete_key();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        tools_->on_return_key();
        break;
    case Qt::Key_Escape:
        tools_->cancel_current_drawing();
        break;
    // Keys without a meaning here keep Qt's usual handling.
    default:
        QGraphicsView::keyPressEvent(event);
    }
}

} // namespace veltrac
