#pragma once
// One interactive drawing surface per plan sheet; the home tab has an inert one.
// Holds references to the window (host) and the current project; never owns them.
//
// Items live in a QGraphicsScene whose coordinates are the widget's pixels. Everything drawn in
// plan coordinates hangs under one WorldRoot item whose transform is the sheet's view (zoom and
// offsets): a pan or a wheel step changes that transform and repaints, it does not rebuild
// items. Every item carries its tags (setData) so clean-ups read "delete everything tagged x".
//
// The view maps Qt's events, keeps the transform and the item registry and draws the elements;
// the rest of its work is done by the parts it owns (see the accessors below). What it shows as
// a picture: canvas/canvas_picture.h.

#include "canvas/canvas_items.h"
#include "canvas/canvas_document_link.h"
#include "canvas/canvas_labels.h"
#include "canvas/drawing_state.h"
#include "canvas_rules.h"
#include "dxf_reader.h"
#include "canvas/element_dialog_request.h"
#include "canvas/element_actions.h"
#include "canvas/sheet_background.h"
#include "canvas/canvas_navigation.h"
#include "canvas/canvas_selection.h"
#include "canvas/canvas_snapping.h"
#include "canvas/canvas_tools.h"
#include "i18n.h"

#include <QGraphicsView>
#include <QHash>
#include <QImage>
#include <QTimer>

#include <array>
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>

class QGraphicsScene;
class QGraphicsRectItem;

namespace veltrac {

class CanvasHost;
class HomeScreen;
class RightButton;
class DxfSegmentIndex;
class ElementItem;
class WorldRoot;
struct LabelStyle;
struct RasterCache;
struct Project;
struct Plan;

class CanvasView : public QGraphicsView {
    Q_OBJECT
public:
    CanvasView(CanvasHost& host, Project& project, const QString& plan_id,
               QWidget* parent = nullptr);
    ~CanvasView() override;

    CanvasHost& app() { return host_; }
    Project& project() { return *project_; }
    const QString& plan_id() const { return plan_id_; }
    // The plan shown, looked up by id in the current project; nullptr if it is gone.
    Plan* plan();
    const Plan* plan() const;

    bool is_home() const { return is_home_; }
    void set_is_home(bool home) { is_home_ = home; }

    // Replaces the project after new/open/undo/redo and redraws; the view (zoom, offsets) of
    // the sheet stays as it is on screen.
    void set_project(Project& project);
    void redraw_all();
    int redraw_count() const { return redraw_count_; }

    // ---- the document: this sheet's canvas redraws when its elements or its scale changed
    CanvasDocumentLink& document_link() { return *document_link_; }
    // The home tab's page, its colours and logo from the theme.
    HomeScreen& home_screen() { return *home_; }

    // The text of a key in the window's language, placeholders filled.
    QString tr_key(const QString& key, const TrArgs& args = {}) const;

    // ---- view
    ViewTransform view() const;
    // Sets zoom and offsets on the plan and repaints without rebuilding items; a pan that
    // keeps the zoom may keep the scale bar as it is.
    void set_view(const ViewTransform& v, bool redraw_scale_bar = true);
    // A pan of the shown view by whole pixels: the zoom and the scale bar stay, and the
    // elements wholly outside the view wait apart from the scene's passes until they come in.
    void scroll_view(const ViewTransform& v);
    // Pans, wheel zoom and the fit to the sheet.
    CanvasNavigation& navigation() { return *navigation_; }
    // The first element of this sheet drawn with the item, or nullptr.
    Surface* get_element_by_canvas_id(CanvasItemId item);

    // ---- backgrounds: raster or line work under the elements
    SheetBackground& background() const { return *background_; }

    // ---- labels, previews, dimensions and the scale bar over the elements
    CanvasLabels& labels() { return *labels_; }

    // ---- elements
    // Draws one element again, its labels and, when selected, its handles.
    void redraw_element(Surface& surface);
    // A new element from the dialog: added, one undo step, drawn.
    void add_element_to_project(Surface surface);

    // ---- selection: the element or family selected on this sheet
    CanvasSelection& selection() const { return *selection_; }

    // ---- operations on whole elements: menus, dialogs, families, lock, delete
    ElementActions& actions() { return *actions_; }
    // Removes the element's items from the canvas, its record keeps its geometry.
    void erase_element_items(Surface& element);
    // Removes the element's items from the canvas (the caller removes it from the project).
    void delete_element(Surface& element);

    // ---- items
    CanvasItemId add_world_item(QGraphicsItem* item, const QStringList& tags);
    CanvasItemId add_screen_item(QGraphicsItem* item, const QStringList& tags);
    QGraphicsItem* item(CanvasItemId id) const { return items_.value(id, nullptr); }
    // Deleting an item that no longer exists is ignored.
    void delete_item(CanvasItemId id);
    // Deletes the item a reference names, if any, and clears the reference.
    void forget_item(std::optional<CanvasItemId>& id);
    void delete_tag(const QString& tag);
    QList<CanvasItemId> find_withtag(const QString& tag) const;
    QStringList gettags(CanvasItemId id) const;
    void raise_tag(const QString& tag);
    void lower_item(CanvasItemId id);
    // Items meeting a rectangle in widget pixels, bottom first.
    QList<CanvasItemId> find_overlapping(const QRectF& screen) const;
    QGraphicsScene* canvas_scene() const { return scene_; }
    // Scene rectangles of the items fixed on the screen (not under the world root).
    QList<QRect> screen_fixed_rects() const;

    // ---- snapping
    CanvasSnapping& snapping() { return *snapping_; }

    // Named cursor of the pointer ("" for the default).
    void set_cursor_name(const QString& name);
    // The window's prompter, the marks that follow the pointer dropped first.
    Prompter& prompter();
    const QString& cursor_name() const { return cursor_name_; }

    // The drawing modes, the pointer and key input (mapped by the events below) and what the
    // tools see of this canvas.
    CanvasTools& tools() const { return *tools_; }

    DrawingState& state() { return state_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void store_view(const ViewTransform& v);
    void apply_view();
    void park_outside_view();
    void unpark_meeting(const QRectF& screen);
    void unpark_all();
    CanvasItemId register_item(QGraphicsItem* item, const QStringList& tags);

    CanvasHost& host_;
    Project* project_; // owned by the main window
    QString plan_id_;
    bool is_home_ = false;
    ViewTransform last_view_;

    QGraphicsScene* scene_;
    WorldRoot* root_; // owned by the scene
    WorldRoot* parked_; // hidden, owned by the scene: elements outside the view after pans
    // The element items with their bounds, kept between pans; gathered again after items
    // come or go or any element changes.
    struct ParkedEntry {
        QRectF bounds;
        ElementItem* item;
        bool parked;
    };
    std::vector<ParkedEntry> elements_;
    bool elements_stale_ = true;
    std::uint64_t elements_seen_ = 0;
    bool any_parked_ = false; // may be true when none is left
    QHash<CanvasItemId, QGraphicsItem*> items_;
    // The items fixed on the screen, a few among the many of items_.
    QHash<CanvasItemId, QGraphicsItem*> screen_items_;
    double z_top_ = 0, z_bottom_ = 0;
    double applied_zoom_ = 1.0;
    int redraw_count_ = 0;

    DrawingState state_;
    QString cursor_name_;
    std::unique_ptr<CanvasSnapping> snapping_;
    std::unique_ptr<SheetBackground> background_;
    std::unique_ptr<CanvasLabels> labels_;
    std::unique_ptr<HomeScreen> home_;
    std::unique_ptr<ElementActions> actions_;
    std::unique_ptr<CanvasSelection> selection_;
    std::unique_ptr<CanvasTools> tools_;
    std::unique_ptr<CanvasNavigation> navigation_;
    std::unique_ptr<RightButton> right_button_;
    std::unique_ptr<CanvasDocumentLink> document_link_;
};

} // namespace veltrac
