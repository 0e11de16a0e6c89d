// Operations on whole elements of a plan canvas, off-screen: the context menus and their
// entries, additions through the real element dialog, edits passed on to children, families
// (duplicate, multiply, family edit), lock and background, deletion and selection, and one
// undo step per action.

#include "canvas/canvas_items.h"
#include "canvas_view.h"
#include "cecb_config.h"
#include "element_dialog.h"
#include "fake_host.h"
#include "models.h"
#include "openings_bridge.h"
#include "serialization.h"
#include "sidebar.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

using namespace veltrac;

namespace {

// The window stand-in: canvas host and inventory host at once, forwarding the inventory's
// canvas calls to the one canvas.
class Host : public FakeHost, public SidebarHost {
public:
    // Both pointers are raw and not owned. Fixture sets them once the canvas and the panel exist,
    // and the forwarding calls below use canvas without a null check, so no inventory call may
    // reach the host before that.
    CanvasView* canvas = nullptr;
    Sidebar* panel = nullptr;
    // Records the ids handed to copy_surface in call order. Nothing reaches a real clipboard, so a
    // test reads this list and the paste counter instead.
    QStringList copied;
    int pastes = 0;
    std::function<void()> on_push; // sees the project as the snapshot records it

    QString language() const override { return FakeHost::language(); }
    Prompter& prompter() override { return FakeHost::prompter(); }
    void _push_undo() override
    {
        // The base does its own bookkeeping first, then the callback runs inside the same call.
        // What the callback reads is therefore the project at the moment of the push, before the
        // caller can change anything more.
        FakeHost::_push_undo();
        if (on_push)
            on_push();
    }
    // As the window's document does: one step, then the canvas and the panel follow.
    void record_elements(const QStringList&) override
    {
        // The ids are ignored and the whole canvas is redrawn, so items fetched before an action
        // must be fetched again after it. One call here is one push, which is what the undo_pushes
        // checks count.
        _push_undo();
        canvas->redraw_all();
        if (panel)
            panel->refresh();
    }
    Sidebar* sidebar() override { return panel; }
    void copy_surface(const QString& id) override { copied << id; }
    void paste_surface(CanvasView&) override { ++pastes; }

    // There is a single canvas, so the plan counts as shown. The plan ids of most forwarding calls
    // below are ignored for the same reason.
    bool show_plan_tab(const QString&) override { return true; }
    void import_plan() override {}
    void add_plan_blank(Plan) override {}
    void canvas_set_selected_element(const QString&, const QString& id) override
    {
        canvas->selection().set_selected_element(id);
    }
    void canvas_set_selected_group(const QString&, const QStringList& ids) override
    {
        canvas->selection().set_selected_group(ids);
    }
    void canvas_edit_element(const QString&, const QString& id) override
    {
        // The inventory passes an id while the canvas wants the element itself. An id that is no
        // longer in the project is skipped silently, here and in the two calls below that look an
        // element up.
        if (Surface* s = canvas->project().get_surface_by_id(id))
            canvas->actions().edit_element(*s);
    }
    void canvas_edit_group(const QString&, const QStringList& ids) override
    {
        canvas->actions().edit_group(ids);
    }
    void canvas_delete_element(const QString&, const QString& id) override
    {
        if (Surface* s = canvas->project().get_surface_by_id(id))
            canvas->delete_element(*s);
    }
    void canvas_propagate_to_children(const QString&, const QString& id) override
    {
        if (Surface* s = canvas->project().get_surface_by_id(id))
            canvas->actions().propagate_to_children(*s);
    }
    void canvas_set_draw_mode(const QString&, const QString&) override {}
    void canvas_update_openings_thermal_bridge(const QString& plan_id) override
    {
        // Works on the project the canvas refers to at this moment and, unlike its neighbours,
        // uses the plan id it is given.
        update_openings_thermal_bridge(canvas->project(), plan_id);
    }
};

// Builds a rectangular element in plan pixels without adding it to a project. The caller may still
// set the parent, family or orientation before Fixture::add takes it.
Surface element(SurfaceKind kind, const QString& xml_type, const QString& plan_id, double x,
                double y, double w, double h, const QString& code)
{
    Surface s;
    s.kind = kind;
    s.xml_type = xml_type;
    // A type without a situation label leaves the situation empty instead of failing, so a
    // misspelt type in a test shows up later, in a comparison.
    s.situation = situation_from_xml_type(kind, xml_type).value_or(QString());
    // Comes after kind, type and situation, because the surface itself is all this call has to
    // work from.
    apply_cecb(s);
    s.code = code;
    Geometry g;
    g.source = plan_id;
    g.type = QStringLiteral("polygon");
    g.is_rectangle = true;
    g.label = code;
    // The corners run from (x, y) along x first and then along y. Tests compare whole point lists,
    // so this order matters as much as the values.
    g.points = {Point{x, y}, Point{x + w, y}, Point{x + w, y + h}, Point{x, y + h}};
    s.geometry = g;
    // Assumes 0.01 m per pixel: 400 × 300 px gives 4 m × 3 m = 12 m². An element on a plan with
    // another scale needs its area set by hand.
    s.area_gross = w * h * 0.01 * 0.01;
    return s;
}

// A project with one plan, shown on a real canvas with an inventory panel. The member order
// matters: the canvas and the panel are built on the host and the project, and since members are
// destroyed in reverse order, they go before both.
struct Fixture {
    Host host;
    Project project;
    QString plan_id;
    std::unique_ptr<CanvasView> canvas;
    std::unique_ptr<Sidebar> panel;

    Fixture()
    {
        Plan plan(QStringLiteral("Plan 1"));
        // The id is copied out before the plan is moved into the project, since the local plan
        // must not be read afterwards.
        plan_id = plan.id;
        project.plans.insert(std::move(plan));
        project.plan_order << plan_id;
        canvas = std::make_unique<CanvasView>(host, project, plan_id);
        panel = std::make_unique<Sidebar>(host, project, nullptr, plan_id);
        // The host is built first and so learns of the canvas and the panel only here, after both
        // constructors have run.
        host.canvas = canvas.get();
        host.panel = panel.get();
        canvas->resize(800, 600);
        canvas->show();
        // Waits until the window is really exposed, because the tests send pointer events to its
        // viewport and look for visible dialogs.
        QVERIFY(QTest::qWaitForWindowExposed(canvas.get()));
    }
    ~Fixture()
    {
        // Dialogs left open by a test are deleted while the canvas, panel and project still exist.
        // findChildren returns a separate list, so deleting in the loop does not disturb the
        // iteration.
        for (ElementDialog* d : canvas->findChildren<ElementDialog*>())
            delete d;
    }
    Surface& add(Surface s)
    {
        // The id is saved before the move and the element is looked up again afterwards, so the
        // reference returned is to the stored element. Tests that add more elements keep the id
        // rather than this reference, because growing the list may move its elements.
        const QString id = s.id;
        project.surfaces.push_back(std::move(s));
        // Drawing is what gives the element its canvas items, which item_of and the pointer tests
        // rely on.
        canvas->redraw_all();
        return *project.get_surface_by_id(id);
    }
    Surface* get(const QString& id) { return project.get_surface_by_id(id); }
    // A 4 × 3 m facade wall "Mu-1" holding a 1 × 1 m window "Fe-1": (wall id, window id).
    std::pair<QString, QString> add_wall_with_window()
    {
        const QString wall = add(element(SurfaceKind::Mur, "Facade", plan_id, 0, 0, 400, 300, "Mu-1")).id;
        Surface w = element(SurfaceKind::Ouverture, "Window", plan_id, 10, 10, 100, 100, "Fe-1");
        // The link to the wall is set before the window is added, so the very first drawing
        // already shows it as a child. No openings bridge is made here; a test that needs one
        // beforehand asks for it.
        w.parent_id = wall;
        return {wall, add(w).id};
    }
    QMenu* menu_for(const Surface* s)
    {
        // The element is looked up by id to turn the caller's const pointer into the editable one
        // the menu needs. A null pointer stands for a right-click on the empty sheet.
        canvas->actions().show_context_menu(QPoint(20, 20),
                                   s ? project.get_surface_by_id(s->id) : nullptr);
        return canvas->actions().context_menu();
    }
    void choose(const Surface* s, const QString& key)
    {
        // Opens a fresh menu and triggers the entry found by its object name, so the tests do not
        // depend on the language of the texts. The action may delete or move elements, so the
        // pointer passed in should not be used after it.
        QMenu* menu = menu_for(s);
        QAction* action = menu ? menu->findChild<QAction*>(key) : nullptr;
        // A missing entry is reported with its key. The macro returns from this helper, not from
        // the test that called it.
        QVERIFY2(action, qPrintable(key));
        action->trigger();
    }
    // The element dialog on screen, once it has filled itself.
    ElementDialog* dialog()
    {
        ElementDialog* found = nullptr;
        // Closed dialogs can still be children of the canvas for a while, so just the visible ones
        // count. If several are visible, the last one found is taken.
        for (ElementDialog* d : canvas->findChildren<ElementDialog*>())
            if (d->isVisible())
                found = d;
        // The dialog fills its form after it appears, so reading it at once could show empty
        // fields. Null means either no visible dialog or one that did not fill within the wait's
        // default time.
        if (found && !QTest::qWaitFor([found] { return found->is_filled(); }))
            return nullptr;
        return found;
    }
    void mouse(QEvent::Type type, Qt::MouseButtons buttons, Point world)
    {
        // Tests give positions in plan coordinates, and the current zoom and offset are applied
        // here, so the same drag hits the same spot in any view.
        const Point p = canvas->view().world_to_screen(world.x, world.y);
        // By Qt's convention a move event names no button that caused it; the button held down is
        // given in the separate set of buttons.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, QPointF(p.x, p.y), canvas->viewport()->mapToGlobal(QPointF(p.x, p.y)),
                      button, buttons, Qt::NoModifier);
        // The event is delivered directly, not queued, so its handling is finished when this
        // returns and a test can check the result at once.
        QApplication::sendEvent(canvas->viewport(), &e);
    }
    // A left-button drag from one world point to another.
    void drag(Point from, Point to)
    {
        mouse(QEvent::MouseButtonPress, Qt::LeftButton, from);
        // One single move goes straight to the end point, and the release follows at the same
        // point, so the result depends on just these two positions.
        mouse(QEvent::MouseMove, Qt::LeftButton, to);
        mouse(QEvent::MouseButtonRelease, Qt::NoButton, to);
    }
    ElementItem* item_of(const Surface& s)
    {
        // An element without geometry or not yet drawn has no item and gives null, as does a first
        // item of another class. A redraw replaces items, so the pointer should be fetched again
        // after each action.
        if (!s.geometry || s.geometry->canvas_id.empty())
            return nullptr;
        return dynamic_cast<ElementItem*>(canvas->item(s.geometry->canvas_id.front()));
    }
};

QStringList menu_keys(const QMenu* menu)
{
    // Reads the menu's list of actions, not what is painted. A QMenu can collapse neighbouring or
    // trailing separators on screen, but here each of them appears as "-".
    QStringList out;
    for (const QAction* a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    return out;
}

QString label(SurfaceKind kind, const QString& xml_type)
{
    // The question mark makes an unknown type fail a comparison visibly, where an empty text could
    // match an empty field.
    return situation_from_xml_type(kind, xml_type).value_or(QStringLiteral("?"));
}

} // namespace

// Each test builds its own Fixture, so no project, selection or undo count carries over. The
// functions ending in _data supply the rows for the test of the same name, which QtTest runs once
// per row.
class TestCanvasElements : public QObject {
    Q_OBJECT
private slots:
    // Two windows side by side in one wall: the side length of one never runs into the code or
    // area of the other (it is left out where it would).
    void openings_lengths_clear_of_each_others_labels()
    {
        Fixture f;
        const QString wall = f.add(element(SurfaceKind::Mur, "Facade", f.plan_id, 0, 0, 400, 300,
                                           "Mu-1")).id;
        QStringList ids;
        // The windows cover x 10 to 90 and 94 to 174, which leaves a gap of 4 px. That is too
        // narrow for a side length between them, so the labels have to give way.
        for (const auto& [x, code] : {std::pair{10.0, "Fe-1"}, std::pair{94.0, "Fe-2"}}) {
            Surface w = element(SurfaceKind::Ouverture, "Window", f.plan_id, x, 10, 80, 80, code);
            w.parent_id = wall;
            ids << f.add(w).id;
        }
        f.canvas->redraw_all();
        // Boxes are asked for in the device coordinates of the viewport, because boxes in the
        // coordinates of two different items could not be compared.
        auto boxes = [&](const QString& id) {
            const ElementItem* e = f.canvas->labels().element_item_of(*f.get(id));
            return e->painted_label_boxes(
                e->deviceTransform(f.canvas->viewportTransform()));
        };
        for (int i = 0; i < 2; ++i) {
            const auto mine = boxes(ids[i]), theirs = boxes(ids[1 - i]);
            // Makes sure the neighbour's code is really painted. Without this the overlap check
            // would also pass when there is nothing to overlap.
            QVERIFY(std::any_of(theirs.begin(), theirs.end(), [](const auto& b) {
                return b.first == ElementItem::Code;
            }));
            for (const auto& [role, box] : mine) {
                // Just the side lengths of this window are tested against the other's code and
                // area. The second round of the outer loop swaps the roles.
                if (role != ElementItem::Segment)
                    continue;
                for (const auto& [other_role, other] : theirs)
                    if (other_role == ElementItem::Code || other_role == ElementItem::Area)
                        QVERIFY2(!box.intersects(other), qPrintable(ids[i]));
            }
        }
    }

    void menu_entries_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("keys");
        // The entries shared by the rows for an element, whatever its state. The list ends with a
        // separator, so a row continues directly with its own block.
        const QStringList head = {"edit", "duplicate", "multiply", "delete", "-", "copy",
                                  "paste", "-"};
        // When an element offers no additions, the separators around the block stay in the list.
        // That is why the window row has two dashes in a row.
        const QStringList additions = {"add_window", "add_door", "add_local_u", "add_trap"};
        QTest::newRow("empty sheet")
            << "none"
            << QStringList{"paste", "-", "add_roof", "add_wall", "add_window", "add_door",
                           "add_floor", "add_sre", "-"};
        QTest::newRow("wall") << "wall"
                              << head + QStringList{"lock_geometry", "set_background", "-"}
                    + additions + QStringList{"-", "include_in"};
        QTest::newRow("locked wall") << "locked"
                                     << head + QStringList{"unlock", "-"} + additions
                    + QStringList{"-", "include_in"};
        // An element in the background is locked as well, so it offers the same single "unlock"
        // entry as a merely locked one.
        QTest::newRow("wall in the background") << "background"
                                                << head + QStringList{"unlock", "-"} + additions
                    + QStringList{"-", "include_in"};
        // A child has no additions; a parent cannot be placed in another element.
        QTest::newRow("window in a wall")
            << "child"
            << head + QStringList{"lock_geometry", "set_background", "-", "-", "include_in"};
        QTest::newRow("wall holding a window")
            << "parent" << head + QStringList{"lock_geometry", "set_background", "-"} + additions;
    }
    void menu_entries()
    {
        QFETCH(QString, target);
        QFETCH(QStringList, keys);
        Fixture f;
        Surface& wall = f.add(element(SurfaceKind::Mur, "Facade", f.plan_id, 0, 0, 400, 300, "Mu-1"));
        // The id is kept because adding the window below may move the wall in memory, after which
        // the reference must not be used.
        const QString wall_id = wall.id;
        Surface* on = nullptr;
        if (target == "wall" || target == "locked" || target == "background")
            on = &wall;
        if (target == "locked")
            wall.is_locked = true;
        // Sets both flags, the state that "set_background" leaves behind; lock_background_release
        // checks that entry itself.
        if (target == "background")
            wall.is_background = wall.is_locked = true;
        if (target == "child" || target == "parent") {
            Surface w = element(SurfaceKind::Ouverture, "Window", f.plan_id, 10, 10, 100, 100, "Fe-1");
            w.parent_id = wall_id;
            Surface& window = f.add(w);
            // The wall is fetched anew here, since the window has just been added to the same
            // list.
            on = target == "child" ? &window : f.get(wall_id);
        }
        QMenu* menu = f.menu_for(on);
        QVERIFY(menu);
        QCOMPARE(menu_keys(menu), keys);
        // Opening the menu also makes the element under it the current one, and on the empty sheet
        // it leaves none.
        QCOMPARE(f.canvas->state().current_element,
                 on ? std::optional<QString>(on->id) : std::optional<QString>());
        // French texts as the user sees them
        if (on)
            QCOMPARE(menu->findChild<QAction*>("edit")->text(), QStringLiteral("Éditer"));
        // Opening a menu changes nothing in the project, so it must not leave an undo step.
        QCOMPARE(f.host.undo_pushes, 0);
    }

    void clipboard_entries()
    {
        Fixture f;
        // Keeping a reference is fine here: the host's copy and paste merely take notes, so the
        // list of elements does not change before the id is read.
        const Surface& wall = f.add(element(SurfaceKind::Mur, "Facade", f.plan_id, 0, 0, 400, 300, "Mu-1"));
        f.choose(&wall, "copy");
        f.choose(nullptr, "paste");
        QCOMPARE(f.host.copied, QStringList{wall.id});
        QCOMPARE(f.host.pastes, 1);
    }

    // "Ajouter porte" on the empty sheet and on walls of two types, through the real dialog.
    void add_door_data()
    {
        // An empty wall type stands for the empty sheet, where the door gets no parent.
        QTest::addColumn<QString>("wall_type");
        QTest::addColumn<QString>("expected_type");
        QTest::newRow("empty sheet") << "" << "Door";
        QTest::newRow("facade wall") << "Facade" << "Door";
        // In such a wall the opening takes the wall's own type in place of "Door", so the two
        // names are equal.
        QTest::newRow("wall towards heated") << "TowardsHeated" << "TowardsHeated";
    }
    void add_door()
    {
        QFETCH(QString, wall_type);
        QFETCH(QString, expected_type);
        Fixture f;
        std::optional<QString> wall_id;
        if (!wall_type.isEmpty()) {
            Surface w = element(SurfaceKind::Mur, wall_type, f.plan_id, 0, 0, 400, 300, "Mu-1");
            // A chosen orientation makes the inheritance visible: the test sets it on the wall
            // alone and later expects it on the door.
            w.orientation = Orientation::West;
            wall_id = f.add(w).id;
        }
        // The right-click point becomes the first corner of the new square. At 0.01 m per pixel a
        // side of 1 m is 100 px, so (40, 60) leads to the opposite corner (140, 160).
        f.canvas->state().right_click_world_x = 40;
        f.canvas->state().right_click_world_y = 60;
        bool bridge_recorded = false;
        // Must be set before the entry is chosen. It notes whether the openings bridge was already
        // in the project when the step was recorded, since a bridge added later would be missing
        // from that step.
        f.host.on_push = [&] { bridge_recorded = find_openings_bridge(f.project) != nullptr; };
        f.choose(wall_id ? f.get(*wall_id) : nullptr, "add_door");
        ElementDialog* d = f.dialog();
        QVERIFY(d);
        QCOMPARE(d->form().element_type.current, d->form().kind_label(SurfaceKind::Ouverture));
        QCOMPARE(d->form().wall_situation.current, label(SurfaceKind::Ouverture, expected_type));
        QCOMPARE(d->form().parent_id(), wall_id);
        // Confirms the dialog by calling its handler directly, with the form left as the request
        // filled it.
        d->_create_element();

        // Searched by kind, not by position, because the wall and the openings bridge are in the
        // same list.
        const Surface& door = *std::find_if(
            f.project.surfaces.begin(), f.project.surfaces.end(),
            [](const Surface& s) { return s.kind == SurfaceKind::Ouverture; });
        QCOMPARE(door.kind, SurfaceKind::Ouverture);
        QCOMPARE(door.xml_type, expected_type);
        QCOMPARE(door.parent_id, wall_id);
        if (wall_id)
            QCOMPARE(door.orientation, Orientation::West);
        const PointList square = {Point{40, 60}, Point{140, 60}, Point{140, 160}, Point{40, 160}};
        QCOMPARE(door.geometry->points, square);
        QCOMPARE(f.host.undo_pushes, 1);
        QVERIFY(bridge_recorded); // the undo step holds the bridge with the new opening
    }

    // "Ajouter fenêtre" near the edge of a wall 80 cm high: the window lies in the wall, as
    // high as the wall, and is measured so.
    void added_child_lies_in_its_parent()
    {
        Fixture f;
        Surface w = element(SurfaceKind::Mur, "Facade", f.plan_id, 0, 0, 400, 80, "Mu-1");
        w.orientation = Orientation::South;
        const QString wall_id = f.add(w).id;
        // A 100 px square from (350, 40) would end at (450, 140), outside the 400 × 80 wall. It is
        // pushed left to x 300 and its height is cut to the wall's, from y 0 to 80.
        f.canvas->state().right_click_world_x = 350;
        f.canvas->state().right_click_world_y = 40;
        f.choose(f.get(wall_id), "add_window");
        ElementDialog* d = f.dialog();
        QVERIFY(d);
        d->_create_element();
        const auto window = std::find_if(
            f.project.surfaces.begin(), f.project.surfaces.end(),
            [](const Surface& s) { return s.kind == SurfaceKind::Ouverture; });
        QVERIFY(window != f.project.surfaces.end());
        const PointList inside = {Point{300, 0}, Point{400, 0}, Point{400, 80}, Point{300, 80}};
        QCOMPARE(window->geometry->points, inside);
        // 1 m × 0.8 m = 0.8 m². An area still taken from the full square would be 1.0.
        QVERIFY(std::abs(window->area_gross - 0.8) < 1e-9);
    }

    // The square is 1 m whatever the zoom; the dialog gets the plan's presets.
    void addition_requests_data()
    {
        QTest::addColumn<QString>("entry");
        // Kinds travel as plain integers, which QtTest can hold without further registration. A
        // parent kind of -1 means the empty sheet.
        QTest::addColumn<int>("parent_kind");
        QTest::addColumn<QString>("parent_type");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("allowed");
        const int wall = int(SurfaceKind::Mur), floor = int(SurfaceKind::Plancher),
                  opening = int(SurfaceKind::Ouverture), roof = int(SurfaceKind::Toit);
        // The empty list in this row matches both a request without a list and one with an empty
        // list, since the test reads it with value_or. The empty type of the roof row works the
        // same way.
        QTest::newRow("local U on a wall towards heated")
            << "add_local_u" << wall << "TowardsHeated" << wall << "TowardsHeated"
            << QStringList();
        QTest::newRow("trémie in a floor")
            << "add_trap" << floor << "Exterior" << floor << "Trémie" << QStringList{"Trémie"};
        QTest::newRow("window in a roof")
            << "add_window" << roof << "FlatRoof" << opening << "Window"
            << QStringList{"Window", "Door"};
        // Towards an unheated room both the preset and the permitted types are the attached-room
        // variants, so the plain "Door" of a facade must not appear here.
        QTest::newRow("door in an unheated-side wall")
            << "add_door" << wall << "TowardsUnheatedNoIsolation" << opening
            << "DoorTowardsAttachedRoom"
            << QStringList{"WindowTowardsAttachedRoom", "DoorTowardsAttachedRoom"};
        QTest::newRow("roof on the empty sheet")
            << "add_roof" << -1 << "" << roof << "" << QStringList();
    }
    void addition_requests()
    {
        QFETCH(QString, entry);
        QFETCH(int, parent_kind);
        QFETCH(QString, parent_type);
        QFETCH(int, kind);
        QFETCH(QString, type);
        QFETCH(QStringList, allowed);
        Fixture f;
        // At 0.02 m per pixel 1 m is 50 px, so the square runs from (10, 20) to (60, 70). The
        // zoomed and shifted view set next must have no effect on it.
        f.project.plans.find(f.plan_id)->scale_m_per_pixel = 0.02;
        f.canvas->set_view({2.5, 13, -7});
        std::optional<QString> parent_id;
        if (parent_kind >= 0)
            parent_id = f.add(element(SurfaceKind(parent_kind), parent_type, f.plan_id, 0, 0,
                                      400, 300, "X-1"))
                            .id;
        std::vector<ElementDialogRequest> requests;
        // Replaces the step that would open the dialog. The request is stored and no window
        // appears, so the test can check exactly what the dialog would have been given.
        f.canvas->actions().element_dialog = [&](ElementDialogRequest r) { requests.push_back(std::move(r)); };
        f.canvas->state().right_click_world_x = 10;
        f.canvas->state().right_click_world_y = 20;
        f.choose(parent_id ? f.get(*parent_id) : nullptr, entry);
        QCOMPARE(requests.size(), std::size_t(1));
        const ElementDialogRequest& r = requests.front();
        QCOMPARE(r.default_kind, SurfaceKind(kind));
        QCOMPARE(r.default_xml_type.value_or(QString()), type);
        QCOMPARE(r.allowed_xml_types.value_or(QStringList()), allowed);
        QCOMPARE(r.parent_id, parent_id);
        // Stays 1 although the square is 50 px wide, which shows that the plan's scale has been
        // applied.
        QCOMPARE(r.measure, 1.0);
        const PointList square = {Point{10, 20}, Point{60, 20}, Point{60, 70}, Point{10, 70}};
        QCOMPARE(r.geometry.points, square);
        QVERIFY(r.geometry.is_rectangle);
        QCOMPARE(r.geometry.source, f.plan_id);
        // The element under the menu is the same before and after.
        QCOMPARE(f.canvas->state().current_element, parent_id);
    }

    void current_element_restored_on_failure()
    {
        Fixture f;
        const QString floor = f.add(element(SurfaceKind::Plancher, "Exterior", f.plan_id, 0, 0, 400, 300, "Sx-1")).id;
        // A value different from the floor's id, so that a current element left changed by the
        // call would be noticed.
        f.canvas->state().current_element = QStringLiteral("other");
        f.canvas->actions().element_dialog = [](ElementDialogRequest) { throw std::runtime_error("no"); };
        bool thrown = false;
        try {
            // Called directly, not through the menu: opening the menu would itself change the
            // current element, and an exception should not travel through Qt's signal handling.
            f.canvas->actions().add_tremie(*f.get(floor));
        } catch (const std::runtime_error&) {
            thrown = true;
        }
        QVERIFY(thrown);
        QCOMPARE(f.canvas->state().current_element, QStringLiteral("other"));
    }

    // A wall turned from "Facade" to "TowardsHeated" and back passes its type to its window,
    // door and trémie; one undo step per edit, the wall selected afterwards.
    void edit_propagates_to_children()
    {
        Fixture f;
        const QString wall = f.add(element(SurfaceKind::Mur, "Facade", f.plan_id, 0, 0, 600, 300, "Mu-1")).id;
        QStringList kids;
        for (const auto& [kind, type, code] :
             {std::tuple{SurfaceKind::Ouverture, "Window", "Fe-1"},
              std::tuple{SurfaceKind::Ouverture, "Door", "Po-1"},
              std::tuple{SurfaceKind::Mur, "Trémie", "Tr-1"}}) {
            // The children stand at x 10, 160 and 310, each 100 px wide, so they lie side by side
            // within the 600 px wall.
            Surface c = element(kind, type, f.plan_id, 10 + 150 * kids.size(), 10, 100, 100, code);
            c.parent_id = wall;
            kids << f.add(c).id;
        }
        auto edit_to = [&](const QString& type) {
            Surface updated = *f.get(wall);
            // The edited copy carries a new id, yet the wall is still found under its old one
            // afterwards. update_element must therefore keep the stored id, or the children's
            // parent links would lead nowhere.
            updated.id = new_uuid();
            updated.xml_type = type;
            updated.situation = label(SurfaceKind::Mur, type);
            apply_cecb(updated, true);
            f.canvas->actions().update_element(*f.get(wall), updated);
        };
        edit_to("TowardsHeated");
        QCOMPARE(f.get(kids[0])->xml_type, QStringLiteral("TowardsHeated"));
        QCOMPARE(f.get(kids[0])->temperature_next_room, 20.0);
        QCOMPARE(f.get(kids[1])->xml_type, QStringLiteral("TowardsHeated"));
        // A trémie is no opening and keeps its type whatever the wall becomes.
        QCOMPARE(f.get(kids[2])->xml_type, QStringLiteral("Trémie"));
        QCOMPARE(f.host.undo_pushes, 1);
        QCOMPARE(f.canvas->selection().selected_element(), wall);

        edit_to("Facade");
        // While the wall was "TowardsHeated", window and door had the same type, so nothing in it
        // tells them apart on the way back. Both become "Window", including the former door.
        QCOMPARE(f.get(kids[0])->xml_type, QStringLiteral("Window"));
        QCOMPARE(f.get(kids[1])->xml_type, QStringLiteral("Window"));
        // The 20 degrees came with the heated neighbour and must go with it, not stay behind as a
        // leftover value.
        QCOMPARE(f.get(kids[0])->temperature_next_room, std::nullopt);
        QCOMPARE(f.get(kids[2])->xml_type, QStringLiteral("Trémie"));
        QCOMPARE(f.host.undo_pushes, 2);
    }

    // "Éditer" through the real dialog: confirming unchanged keeps the family; a new size
    // leaves it for good, under the next free code.
    void edit_keeps_or_leaves_family()
    {
        Fixture f;
        Surface a = element(SurfaceKind::Ouverture, "Window", f.plan_id, 0, 0, 100, 200, "Fe-1");
        Surface b = element(SurfaceKind::Ouverture, "Window", f.plan_id, 300, 0, 100, 200, "Fe-1");
        // The common original code marks the two windows as a family; an equal code alone would
        // not carry that mark.
        a.original_code = b.original_code = QStringLiteral("Fe-1");
        const QString a_id = f.add(a).id, b_id = f.add(b).id;

        f.choose(f.get(a_id), "edit");
        ElementDialog* d = f.dialog();
        QVERIFY(d);
        QVERIFY(d->form().is_editing());
        // Confirming without a change still counts as an edit and records one step, while code and
        // family stay as they were.
        d->_create_element();
        QCOMPARE(f.get(a_id)->code, QStringLiteral("Fe-1"));
        QCOMPARE(f.get(a_id)->original_code, QStringLiteral("Fe-1"));
        QCOMPARE(f.host.undo_pushes, 1);
        QCOMPARE(f.canvas->selection().selected_element(), a_id);

        std::optional<Point> recorded_corner;
        f.host.on_push = [&] {
            // The point at index 2 is the corner opposite the first one. It was (100, 200) before
            // the edit, so it tells the old outline from the new one.
            if (const Surface* bridge = find_openings_bridge(f.project))
                recorded_corner = bridge->geometry->solid_points()[2];
        };
        Surface smaller = *f.get(a_id);
        smaller.id = new_uuid();
        // Only the height changes, from 200 to 150 px. That is enough to make the window differ
        // from its family.
        smaller.geometry->points = {Point{0, 0}, Point{100, 0}, Point{100, 150}, Point{0, 150}};
        f.canvas->actions().update_element(*f.get(a_id), smaller);
        // "Fe-1" is still in use by the other window, so the next free code is "Fe-2".
        QCOMPARE(f.get(a_id)->code, QStringLiteral("Fe-2"));
        // Accepts a missing original code as well as an empty one; both mean that the window
        // belongs to no family.
        QCOMPARE(f.get(a_id)->original_code.value_or(QString()), QString());
        QCOMPARE(f.get(b_id)->original_code, QStringLiteral("Fe-1"));
        QCOMPARE(f.host.undo_pushes, 2);
        // The undo step already holds the bridge along the new outline.
        QCOMPARE(recorded_corner, (Point{100, 150}));
    }

    // With a family selected in the inventory, "Éditer" edits the family; opened on an element
    // outside it, it edits that element.
    void edit_entry_with_selected_group()
    {
        Fixture f;
        Surface a = element(SurfaceKind::Ouverture, "Window", f.plan_id, 0, 0, 100, 200, "Fe-1");
        Surface b = element(SurfaceKind::Ouverture, "Window", f.plan_id, 300, 0, 100, 200, "Fe-1");
        const QString a_id = f.add(a).id, b_id = f.add(b).id;
        const QString wall = f.add(element(SurfaceKind::Mur, "Facade", f.plan_id, 0, 300, 400, 300, "Mu-1")).id;
        f.canvas->selection().set_selected_group({a_id, b_id});
        // The element under the menu is a member of the selected group, which is what turns "edit"
        // into an edit of the whole family.
        f.choose(f.get(b_id), "edit");
        QVERIFY(f.dialog() && f.dialog()->form().is_group());
        f.dialog()->_cancel();
        // Closing may take effect a little later. Without this wait the next lookup could return
        // the old group dialog.
        QTRY_VERIFY(!f.dialog());
        // The group is selected again so that the second case starts from the same state. This
        // time the menu opens on the wall, which is not a member.
        f.canvas->selection().set_selected_group({a_id, b_id});
        f.choose(f.get(wall), "edit");
        QVERIFY(f.dialog() && !f.dialog()->form().is_group());
        QCOMPARE(f.dialog()->form().element()->id, wall);
    }

    // Three 1 × 2 m windows edited as a family to 1 × 1.5 m.
    void family_edit_resizes_members()
    {
        Fixture f;
        QStringList ids;
        for (double x : {0.0, 200.0, 400.0}) {
            Surface w = element(SurfaceKind::Ouverture, "Window", f.plan_id, x, 50, 100, 200, "Fe-1");
            w.original_code = QStringLiteral("Fe-1");
            ids << f.add(w).id;
        }
        // One member lies on a sheet of 2 cm per pixel: 1 × 2 m is 50 × 100 px there.
        Plan other(QStringLiteral("Plan 2"));
        other.scale_m_per_pixel = 0.02;
        const QString other_plan = other.id;
        f.project.plans.insert(std::move(other));
        // element() reckons with 0.01 m per pixel and would give 0.5 m² for 50 × 100 px. The right
        // value for this sheet, 1 m × 2 m = 2 m², is therefore set by hand below.
        Surface far = element(SurfaceKind::Ouverture, "Window", other_plan, 10, 10, 50, 100, "Fe-1");
        far.original_code = QStringLiteral("Fe-1");
        far.area_gross = 2.0;
        ids << f.add(far).id;
        f.canvas->actions().edit_group(ids);
        ElementDialog* d = f.dialog();
        QVERIFY(d && d->form().is_group());
        // The dialog is opened just to check that it is in group mode. The change itself is
        // applied below through update_group, with exact numbers.
        d->_cancel();

        Surface updated = *f.get(ids[0]);
        updated.id = new_uuid();
        // The lower edge moves from y 250 to 200, so the height becomes 150 px, or 1.5 m at this
        // sheet's scale.
        updated.geometry->points = {Point{0, 50}, Point{100, 50}, Point{100, 200}, Point{0, 200}};
        // The pointers are collected after the last element has been added, because adding one
        // could make them invalid.
        std::vector<Surface*> members;
        for (const QString& id : ids)
            members.push_back(f.get(id));
        f.canvas->actions().update_group(updated, members);
        // Members take over the new size but not the position: each keeps its own corner at x 0,
        // 200 or 400 and y 50.
        for (int i = 0; i < 3; ++i) {
            const Surface& m = *f.get(ids[i]);
            const double x = 200.0 * i;
            const PointList expected = {Point{x, 50}, Point{x + 100, 50}, Point{x + 100, 200},
                                        Point{x, 200}};
            QCOMPARE(m.geometry->points, expected);
            QCOMPARE(m.code, QStringLiteral("Fe-1"));
            QCOMPARE(m.original_code, QStringLiteral("Fe-1"));
            QVERIFY(qAbs(m.area_gross - 1.5) < 1e-9);
        }
        // The size is passed on in metres, not pixels: 1.5 m at 0.02 m per pixel is 75 px, so the
        // lower edge lies at 10 + 75 = 85. Copying the 150 px would have made this window 3 m
        // high.
        const PointList far_expected = {Point{10, 10}, Point{60, 10}, Point{60, 85}, Point{10, 85}};
        QCOMPARE(f.get(ids[3])->geometry->points, far_expected);
        QVERIFY(qAbs(f.get(ids[3])->area_gross - 1.5) < 1e-9);
        QCOMPARE(f.canvas->selection().selected_group(), ids);
        QCOMPARE(f.host.undo_pushes, 1);
    }

    // Right-click "Supprimer" on an element that is not selected deletes that one, even while
    // the inventory holds a family selection.
    void delete_unselected_element()
    {
        Fixture f;
        const QString a = f.add(element(SurfaceKind::Mur, "Facade", f.plan_id, 0, 0, 100, 100, "Mu-1")).id;
        const QString a2 = f.add(element(SurfaceKind::Mur, "Facade", f.plan_id, 0, 200, 100, 100, "Mu-1")).id;
        const QString b = f.add(element(SurfaceKind::Mur, "Facade", f.plan_id, 300, 0, 100, 100, "Mu-2")).id;
        // The canvas and the inventory each hold a selection, and neither contains the element
        // under the menu. Deleting by selection would remove the wrong walls.
        f.canvas->selection().set_selected_element(a);
        f.panel->set_selected_group({a, a2});
        f.choose(f.get(b), "delete");
        QVERIFY(!f.get(b));
        QVERIFY(f.get(a) && f.get(a2));
        QCOMPARE(f.host.undo_pushes, 1);
    }

    void delete_with_children()
    {
        Fixture f;
        const auto [wall, window] = f.add_wall_with_window();
        // Adding elements through the fixture creates no bridge, so one is made here. Otherwise
        // its absence after the deletion would prove nothing.
        update_openings_thermal_bridge(f.project, f.plan_id);
        // The answer has to be queued before the entry is chosen, because the question is asked
        // while the action runs.
        f.host.prompts.ask_answers << 0; // "yes": the children go too
        f.choose(f.get(wall), "delete");
        QVERIFY(!f.get(wall) && !f.get(window));
        // With the last opening gone there is no outline left for the bridge, so it must disappear
        // in the same single step.
        QVERIFY(!find_openings_bridge(f.project));
        QCOMPARE(f.host.undo_pushes, 1);
    }

    // Lock, background and release record no undo step; a restore from a snapshot releases.
    void lock_background_release()
    {
        Fixture f;
        const QString wall = f.add(element(SurfaceKind::Mur, "Facade", f.plan_id, 0, 0, 400, 300, "Mu-1")).id;
        f.canvas->selection().set_selected_element(wall);
        f.choose(f.get(wall), "lock_geometry");
        QVERIFY(f.get(wall)->is_locked && !f.get(wall)->is_background);
        // A locked element cannot stay selected, so locking also clears the selection.
        QCOMPARE(f.canvas->selection().selected_element(), std::nullopt);
        f.choose(f.get(wall), "unlock");
        QVERIFY(!f.get(wall)->is_locked);
        // Starts from the released state, so the check below shows that the entry sets the lock by
        // itself along with the background flag.
        f.choose(f.get(wall), "set_background");
        QVERIFY(f.get(wall)->is_locked && f.get(wall)->is_background);
        QVERIFY(f.canvas->gettags(f.get(wall)->geometry->canvas_id.front())
                    .contains(QStringLiteral("layer_background")));
        QCOMPARE(f.host.undo_pushes, 0);

        // The snapshot is taken while the wall is locked and in the background, so the release
        // seen at the end must come from writing or reading the record.
        const ProjectRecord record = project_to_dict(f.project);
        std::optional<Project> restored = dict_to_project(record.doc, nullptr);
        QVERIFY(restored);
        // The new content is moved into the same project object, because the panel and the canvas
        // were built on it. The canvas is then told to take it up, since its items belong to the
        // old elements.
        f.project = std::move(*restored);
        f.canvas->set_project(f.project);
        QVERIFY(!f.get(wall)->is_locked && !f.get(wall)->is_background);
    }

    // A family of two linear thermal bridges selected from the inventory shows blue; the look
    // survives a full redraw and goes with the next selection.
    void group_selection_look()
    {
        Fixture f;
        QStringList ids;
        for (double y : {50.0, 150.0}) {
            Surface s;
            s.kind = SurfaceKind::PontThermique;
            s.code = QStringLiteral("PTl-1");
            s.geometry = Geometry{f.plan_id, "polyline", {Point{10, y}, Point{300, y}}};
            ids << f.add(s).id;
        }
        const QString wall = f.add(element(SurfaceKind::Mur, "Facade", f.plan_id, 0, 300, 100, 100, "Mu-1")).id;
        f.canvas->selection().set_selected_group(ids);
        // The first pass checks the look right after the selection, the second after a full
        // redraw. Items are fetched anew in each pass because the redraw replaces them.
        for (int pass = 0; pass < 2; ++pass) {
            for (const QString& id : ids) {
                ElementItem* e = f.item_of(*f.get(id));
                QVERIFY(e);
                QCOMPARE(e->outline_color(), QColor(Qt::blue));
                QCOMPARE(e->pen_width(), 3.0);
            }
            f.canvas->redraw_all();
        }
        // Selecting a single element ends the group selection: the bridges go back to their own
        // colour and a width of 2, and the wall takes over the blue look with 3.
        f.canvas->selection().set_selected_element(wall);
        QVERIFY(f.canvas->selection().selected_group().isEmpty());
        for (const QString& id : ids) {
            QCOMPARE(f.item_of(*f.get(id))->outline_color(),
                     QColor(surface_color(*f.get(id))));
            QCOMPARE(f.item_of(*f.get(id))->pen_width(), 2.0);
        }
        QCOMPARE(f.item_of(*f.get(wall))->outline_color(), QColor(Qt::blue));
        QCOMPARE(f.item_of(*f.get(wall))->pen_width(), 3.0);
        f.canvas->selection().clear_selection();
        QCOMPARE(f.canvas->selection().selected_element(), std::nullopt);
        QCOMPARE(f.item_of(*f.get(wall))->pen_width(), 2.0);
    }

    void duplicate_from_menu()
    {
        Fixture f;
        const QString w = f.add(element(SurfaceKind::Ouverture, "Window", f.plan_id, 0, 0, 100, 200, "Fe-1")).id;
        f.choose(f.get(w), "duplicate");
        // One window, its copy and the bridge that the first opening action creates make three.
        // The copy stands directly after its source, which is why it is read at index 1.
        QCOMPARE(f.project.surfaces.size(), std::size_t(3)); // the copy and the openings bridge
        const Surface& copy = f.project.surfaces[1];
        QCOMPARE(copy.code, QStringLiteral("Fe-1"));
        // The source had no original code. Duplicating is what founds the family, under the code
        // the two share.
        QCOMPARE(copy.original_code, QStringLiteral("Fe-1"));
        // The window is 100 px wide and the copy starts 10 px beyond it: 0 + 100 + 10 = 110.
        QCOMPARE(copy.geometry->points.front(), (Point{110, 0})); // beside, not over it
        QCOMPARE(f.canvas->selection().selected_element(), copy.id);
        QCOMPARE(f.host.undo_pushes, 1);
    }

    // A wall holding a window multiplied by 2 columns 6 m apart through the multiply dialog.
    void multiply_from_menu()
    {
        Fixture f;
        const QString wall = f.add_wall_with_window().first;
        f.choose(f.get(wall), "multiply");
        // The dialog does not block, so it can be found by its object name and filled in from
        // here.
        QWidget* dialog = f.canvas->findChild<QWidget*>("multiply_dialog");
        QVERIFY(dialog);
        // The count includes the original: 2 columns and 1 row mean one new wall. The spacing of 6
        // m is 600 px, more than the wall's 400, so the copies do not overlap.
        dialog->findChild<QLineEdit*>("x_count")->setText("2");
        dialog->findChild<QLineEdit*>("x_spacing")->setText("6");
        dialog->findChild<QLineEdit*>("y_count")->setText("1");
        dialog->findChild<QPushButton*>("ok_button")->click();

        int walls = 0, windows = 0;
        for (const Surface& s : f.project.surfaces) {
            walls += s.kind == SurfaceKind::Mur;
            windows += s.kind == SurfaceKind::Ouverture;
        }
        QCOMPARE(walls, 2);
        // The window is copied along with its wall, although the menu was opened on the wall
        // alone.
        QCOMPARE(windows, 2);
        const Surface* bridge = find_openings_bridge(f.project);
        QVERIFY(bridge);
        // A closed outline of a window has its four corners and the first one again, so two
        // windows give 2 × 5 = 10 points.
        QCOMPARE(bridge->geometry->solid_points().size(), std::size_t(10)); // two closed outlines
        QCOMPARE(f.host.undo_pushes, 1);
    }

    // Dragging a vertex of one of three identical polygons takes it out of the family for
    // good; moving a member keeps it in.
    void family_rule_after_drags()
    {
        Fixture f;
        QStringList ids;
        for (double x : {100.0, 400.0, 700.0}) {
            Surface s;
            // emplace sets the original code and returns it, so both fields get the same text in
            // one statement.
            s.code = s.original_code.emplace(QStringLiteral("Mu-1"));
            s.geometry = Geometry{f.plan_id, "polygon",
                                  {Point{x, 100}, Point{x + 100, 100}, Point{x + 50, 180}}};
            ids << f.add(s).id;
        }
        f.canvas->selection().set_selected_element(ids[0]);
        // Starts exactly on the second corner of the first triangle and raises it by 40 px, which
        // changes the shape and not just the position.
        f.drag({200, 100}, {200, 60});
        QCOMPARE(f.get(ids[0])->geometry->points[1], (Point{200, 60}));
        QCOMPARE(f.get(ids[0])->code, QStringLiteral("Mu-2"));
        QCOMPARE(f.get(ids[0])->original_code, std::nullopt);
        f.canvas->selection().set_selected_element(ids[0]);
        // The corner goes back to where it was, so the triangle equals its former family again. It
        // still keeps "Mu-2": a like shape does not bring an element back into a family.
        f.drag({200, 60}, {200, 100});
        QCOMPARE(f.get(ids[0])->code, QStringLiteral("Mu-2"));

        // Starts inside the second triangle, away from its corners, so the whole element moves by
        // (20, 10) and its first corner goes from (400, 100) to (420, 110).
        f.drag({450, 120}, {470, 130});
        QCOMPARE(f.host.undo_pushes, 3);
        QCOMPARE(f.get(ids[1])->geometry->points[0], (Point{420, 110}));
        QCOMPARE(f.get(ids[1])->code, QStringLiteral("Mu-1"));
        QCOMPARE(f.get(ids[1])->original_code, QStringLiteral("Mu-1"));
    }

    // A rectangle drawn with the pointer opens the element dialog, which creates the element.
    void drawn_shape_opens_dialog()
    {
        Fixture f;
        // Nothing lies under the pointer and no draw mode has been chosen, so the drag draws a new
        // rectangle with the canvas's initial tool.
        f.drag({100, 100}, {300, 250});
        ElementDialog* d = f.dialog();
        QVERIFY(d);
        QVERIFY(d->form().is_creation());
        d->_create_element();
        // Exactly one element: the one created here is no opening, so no bridge is added beside
        // it.
        QCOMPARE(f.project.surfaces.size(), std::size_t(1));
        const PointList expected = {Point{100, 100}, Point{300, 100}, Point{300, 250},
                                    Point{100, 250}};
        QCOMPARE(f.project.surfaces.front().geometry->points, expected);
        QCOMPARE(f.host.undo_pushes, 1);
    }

    // A grid too large to make is refused with a message and leaves the project as it was.
    void multiply_too_large()
    {
        Fixture f;
        const QString w = f.add(element(SurfaceKind::Ouverture, "Window", f.plan_id, 0, 0, 100, 100, "Fe-1")).id;
        // 200 × 200 places make 40000, and one of them is the original, so 39999 copies would be
        // needed. That is the number the warning must name.
        f.canvas->actions().do_multiply(w, 200, 1.0, 200, 1.0);
        QCOMPARE(f.project.surfaces.size(), std::size_t(1));
        // The refusal comes before anything is changed, so there is neither a partial grid nor an
        // undo step.
        QCOMPARE(f.host.undo_pushes, 0);
        QCOMPARE(f.host.prompts.log.size(), 1);
        QCOMPARE(f.host.prompts.log.front().kind, QStringLiteral("warn"));
        QVERIFY(f.host.prompts.log.front().text.contains(QStringLiteral("39999")));
        f.canvas->actions().do_multiply(w, 0, 1.0, 3, 1.0); // no column: nothing, silently
        QCOMPARE(f.host.prompts.log.size(), 1);
        QCOMPARE(f.project.surfaces.size(), std::size_t(1));
    }

    // Moving a window: the undo step already holds the bridge along its new outline.
    void move_opening_updates_bridge_first()
    {
        Fixture f;
        f.add(element(SurfaceKind::Ouverture, "Window", f.plan_id, 100, 100, 100, 100, "Fe-1"));
        // The bridge must exist before the drag, because the callback below reads it without
        // checking for null.
        update_openings_thermal_bridge(f.project, f.plan_id);
        std::optional<Point> recorded;
        f.host.on_push = [&] {
            recorded = find_openings_bridge(f.project)->geometry->solid_points().front();
        };
        // The drag starts inside the window and moves it by (20, 10), so its first corner goes
        // from (100, 100) to (120, 110). A step recorded before the bridge was updated would still
        // show (100, 100).
        f.drag({150, 150}, {170, 160});
        QCOMPARE(recorded, (Point{120, 110}));
    }

    void dimension_menu()
    {
        Fixture f;
        Dimension d;
        d.geometry = Geometry{f.plan_id, "polyline", {Point{0, 0}, Point{100, 0}}};
        d.length = 1.0;
        f.project.dimensions.push_back(d);
        // The dimension was put into the project directly, so it needs this redraw to get the
        // canvas item on which the menu opens.
        f.canvas->redraw_all();
        const CanvasItemId item = f.project.dimensions.front().canvas_ids.front();
        f.canvas->actions().show_dimension_context_menu(QPoint(5, 5), item);
        QMenu* menu = f.canvas->actions().context_menu();
        QVERIFY(menu);
        QCOMPARE(menu_keys(menu), (QStringList{"delete_dimension", "use_as_roof_slope"}));
        menu->findChild<QAction*>("delete_dimension")->trigger();
        QVERIFY(f.project.dimensions.empty());
        QCOMPARE(f.host.undo_pushes, 1);
        // Once an entry has been chosen there is no current menu any more, so the pointer taken
        // above is not used again.
        QCOMPARE(f.canvas->actions().context_menu(), nullptr);
    }

    // A section line along a roof's pitch gives a family of pitched roofs its slope.
    void dimension_gives_a_roof_slope()
    {
        Fixture f;
        Dimension d;
        // Drawn right to left along a 30° pitch: the label reads 150.0°.
        d.geometry = Geometry{f.plan_id, "polyline", {Point{200, 100}, Point{200 - 100 * std::sqrt(3.0), 0}}};
        // The line spans 100 × √3 px across and 100 px up, so it is 200 px long, which is 2 m at
        // 0.01 m per pixel.
        d.length = 2.0;
        f.project.dimensions.push_back(d);
        f.canvas->redraw_all();
        // Opens the dimension's menu afresh and returns the submenu of the roof slope entry, or
        // null if there is none. It is called again after each change because the submenu's
        // content depends on the roofs in the project.
        const auto cascade = [&] {
            // A redraw gives the dimension new items: the menu opens on the one shown.
            const CanvasItemId item = f.project.dimensions.front().canvas_ids.front();
            f.canvas->actions().show_dimension_context_menu(QPoint(5, 5), item);
            QAction* entry = f.canvas->actions().context_menu()->findChild<QAction*>("use_as_roof_slope");
            return entry ? entry->menu() : nullptr;
        };
        QMenu* none = cascade();
        QVERIFY(none);
        QCOMPARE(none->actions().size(), 1); // no pitched roof: one disabled line
        QVERIFY(!none->actions().front()->isEnabled());

        for (const char* code : {"To-1", "To-1", "To-2"}) {
            Surface roof = element(SurfaceKind::Toit, "PitchedRoof", f.plan_id, 0, 0, 100, 50, code);
            // Set by hand to get a round figure; 100 × 50 px would be just 0.5 m².
            roof.area_gross = 50.0;
            f.add(roof);
        }
        QMenu* menu = cascade();
        // The submenu has one entry per code, not per roof, so three roofs give two entries.
        QCOMPARE(menu_keys(menu), (QStringList{"roof_slope_To-1", "roof_slope_To-2"}));
        // The text names the number of members and the slope they would get. The line's 150° is
        // turned into a pitch: 180 - 150 = 30. Before the arrow there is no value, since these
        // roofs have no slope yet.
        QCOMPARE(menu->findChild<QAction*>("roof_slope_To-1")->text(), QString("2xTo-1 (→ 30.0°)"));
        // Counted from here, so the check concerns the slope action alone.
        const int pushes = f.host.undo_pushes;
        menu->findChild<QAction*>("roof_slope_To-1")->trigger();
        QCOMPARE(f.host.undo_pushes, pushes + 1);
        for (const Surface& s : f.project.surfaces) {
            const bool in_family = s.code == "To-1";
            // Both roofs coded "To-1" take the slope, while "To-2" must remain without one.
            QCOMPARE(s.roof_slope_deg, in_family ? std::optional(30.0) : std::nullopt);
            // The area measured on the plan is divided by the cosine of the slope: 50 / cos 30° is
            // about 57.74 m². A roof without a slope keeps its 50 m².
            QVERIFY(std::abs(s.area_effective() - (in_family ? 50.0 / std::cos(M_PI / 6) : 50.0))
                    < 1e-9);
        }
        // Now that the family has a slope, the entry shows the present value before the arrow and
        // the new one after it.
        QCOMPARE(cascade()->findChild<QAction*>("roof_slope_To-1")->text(), QString("2xTo-1 (30.0° → 30.0°)"));
    }
};

// Supplies the main function with a QApplication, which the widgets need. The generated file is
// included below because the test class, with its Q_OBJECT macro, is declared in this source file
// and not in a header.
QTEST_MAIN(TestCanvasElements)
#include "tst_canvas_elements.moc"
