// Drawing and editing on the canvas, driven by mouse and key events on the viewport: the
// rectangle tool with selection, moves and vertex editing, the right button, the polygon,
// linear and calibration tools.

#include "canvas/canvas_items.h"
#include "canvas/linear_tool.h"
#include "canvas_view.h"
#include "element_dialog.h"
#include "../element_fixtures.h"
#include "fake_host.h"
#include "i18n.h"
#include "models.h"
#include "openings_bridge.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include <cmath>
#include <memory>

using namespace veltrac;
using veltrac::test::polygon_surface;

namespace {

// Corners run from the top left through top right and bottom right to bottom left, with y growing
// downwards. square(100, 100, 200) has (100, 100) at index 0 and (300, 300) at index 2; tests rely
// on these indices.
PointList square(double x, double y, double side)
{
    return {Point{x, y}, Point{x + side, y}, Point{x + side, y + side}, Point{x, y + side}};
}

// The two button arguments follow Qt's meaning: button is the one that caused the event, none for
// a move, and buttons are those held once it has happened, so a release passes none.
void send_mouse(CanvasView& canvas, QEvent::Type type, Qt::MouseButton button,
                Qt::MouseButtons buttons, QPoint pos)
{
    QWidget* vp = canvas.viewport();
    QMouseEvent e(type, QPointF(pos), vp->mapToGlobal(QPointF(pos)), button, buttons,
                  Qt::NoModifier);
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack
    // and its effects can be checked as soon as this returns.
    QApplication::sendEvent(vp, &e);
}

// Events are sent at whole pixels, so the position is rounded to the nearest one. At zoom 1 with
// whole offsets a whole world coordinate survives this exactly, which lets tests compare points
// without tolerance.
QPoint screen_of(const CanvasView& canvas, Point world)
{
    const Point s = canvas.view().world_to_screen(world.x, world.y);
    return QPoint(int(std::lround(s.x)), int(std::lround(s.y)));
}

// One sheet with its canvas and a recorder in place of the element dialog. The canvas is declared
// after the host and the project it refers to, so it is destroyed before them.
struct Sheet {
    FakeHost host;
    Project project;
    QString plan_id;
    std::unique_ptr<CanvasView> canvas;
    QList<ElementDialogRequest> dialogs;

    explicit Sheet(double zoom = 1.0)
    {
        Plan plan(QStringLiteral("Plan"));
        // At 0.01 m per pixel, 100 world units are 1 m and a square of 100 by 100 units is 1 m².
        // The expected measures in the tests follow from this.
        plan.scale_m_per_pixel = 0.01;
        // The zoom is set on the plan before the canvas is built, so the canvas starts with it.
        plan.zoom = zoom;
        plan_id = plan.id;
        project.plans.insert(plan);
        canvas = std::make_unique<CanvasView>(host, project, plan_id);
        // Requests are collected and no form opens, so a test goes on at once and plays the user's
        // answer itself by calling on_create. The hook captures this, so a Sheet must stay where
        // it was constructed.
        canvas->actions().element_dialog = [this](ElementDialogRequest r) { dialogs << r; };
        canvas->resize(800, 600);
        canvas->show();
        QTest::qWaitForWindowExposed(canvas.get());
    }
    // The plan is looked up in the project at each call, so changes made by the tools are seen and
    // writes reach the stored plan, not the constructor's copy.
    Plan& plan() { return *project.plans.find(plan_id); }
    QWidget* vp() { return canvas->viewport(); }
    QPoint at(Point world) { return screen_of(*canvas, world); }
    void send(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, QPoint pos)
    {
        send_mouse(*canvas, type, button, buttons, pos);
    }
    void press(QPoint p, Qt::MouseButton b = Qt::LeftButton) { send(QEvent::MouseButtonPress, b, b, p); }
    void release(QPoint p, Qt::MouseButton b = Qt::LeftButton)
    {
        send(QEvent::MouseButtonRelease, b, Qt::NoButton, p);
    }
    // A move with a button held. Qt gives such an event no causing button, so the held one goes
    // into buttons alone; move() below is the hover with nothing held.
    void drag(QPoint p, Qt::MouseButton b = Qt::LeftButton) { send(QEvent::MouseMove, Qt::NoButton, b, p); }
    void move(QPoint p) { send(QEvent::MouseMove, Qt::NoButton, Qt::NoButton, p); }
    void click(QPoint p, Qt::MouseButton b = Qt::LeftButton)
    {
        press(p, b);
        release(p, b);
    }
    // What the toolkit delivers for a double click: press, release, double click, release.
    void double_click(QPoint p)
    {
        click(p);
        send(QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, p);
        release(p);
    }
    // Keys go to the canvas widget, while mouse events go to its viewport.
    void key(Qt::Key k) { QTest::keyClick(canvas.get(), k); }
    // Gathers the label texts of the element items that carry the tag. Other kinds of items are
    // passed over, so an empty list can mean either no tagged item or none with labels.
    QStringList texts_tagged(const QString& tag)
    {
        QStringList out;
        for (CanvasItemId id : canvas->find_withtag(tag))
            if (auto* e = dynamic_cast<ElementItem*>(canvas->item(id)))
                for (const auto& l : e->labels())
                    out << l.text;
        return out;
    }
};

// Two sheets of one project, each with its canvas, and the same things drawn on both at the
// same place; the second sheet's come first in the project's lists.
struct TwoSheets {
    FakeHost host;
    Project project;
    QString a, b;
    std::unique_ptr<CanvasView> canvas_a, canvas_b;

    TwoSheets()
    {
        // The ids are kept in a and b through pointers, and the plans are ordered A then B, the
        // opposite of the elements below.
        for (QString* id : {&a, &b}) {
            Plan plan(QStringLiteral("Plan"));
            plan.scale_m_per_pixel = 0.01;
            *id = plan.id;
            project.plans.insert(plan);
            project.plan_order << plan.id;
        }
        // B goes first on purpose: index 0 of surfaces and dimensions is B's and index 1 is A's.
        // Code that took the first match without checking the sheet would then pick the wrong one
        // when A is clicked.
        for (const QString& plan : {b, a}) {
            project.surfaces.push_back(polygon_surface(plan, square(100, 100, 200), true));
            Dimension d;
            d.geometry = Geometry{plan, "polyline", {Point{100, 400}, Point{300, 400}}};
            d.length = 2.0;
            project.dimensions.push_back(d);
        }
        canvas_a = std::make_unique<CanvasView>(host, project, a);
        canvas_b = std::make_unique<CanvasView>(host, project, b);
        for (CanvasView* c : {canvas_a.get(), canvas_b.get()}) {
            c->resize(800, 600);
            c->show();
            QTest::qWaitForWindowExposed(c);
            // Everything was drawn in A first and in B second, so any ids kept with the elements
            // were last written by B's canvas.
            c->redraw_all();
        }
    }
    // Mirrors the order of insertion in the constructor; it holds while no surface is added before
    // these two or removed.
    const Surface& wall_on(const QString& plan) const
    {
        return project.surfaces[plan == b ? 0 : 1];
    }
};

} // namespace

// The class holds no state: the tests build their own Sheet or TwoSheets, so they can run alone or
// in any order. A function ending in _data supplies the rows of the test it is named after.
class TestCanvasTools : public QObject {
    Q_OBJECT
private slots:
    void rubber_band_data();
    void rubber_band();
    void click_without_drag();
    void press_release_on_element();
    void press_on_snap_point();
    void move_with_children();
    void vertex_insertion_data();
    void vertex_insertion();
    void vertex_removal_data();
    void vertex_removal();
    void vertex_removal_keeps_derived_values();
    void open_line_has_no_closing_edge();
    void vertex_drag();
    void clicks_hit_this_sheet();
    void dimension_hit_shape();
    void right_button();
    void cursor_hints();
    void polygon_tool();
    void polygon_one_vertex_double_click();
    void linear_preview();
    void dimension_and_bridge();
    void calibration();
    void calibration_refused_data();
    void calibration_refused();
    void tool_prompts_follow_language_data();
    void tool_prompts_follow_language();
    void pointer_marks_leave_with_pointer();
    void element_dialog_keeps_clear_of_labels_data();
    void element_dialog_keeps_clear_of_labels();
    void escape();
    void return_finishes_lines();
    void home_is_inert();
};

// The same two corners in both directions, so one expected rectangle serves both rows.
void TestCanvasTools::rubber_band_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::newRow("down right") << QPoint(100, 100) << QPoint(300, 200);
    QTest::newRow("up left") << QPoint(300, 200) << QPoint(100, 100);
}

void TestCanvasTools::rubber_band()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    Sheet s;
    s.press(from);
    // The first move goes to the middle, (200, 150) in both rows; the sizing cursor must already
    // show before the button is released.
    s.drag((from + to) / 2);
    QCOMPARE(s.canvas->cursor_name(), QStringLiteral("sizing"));
    s.drag(to);
    s.release(to);
    QCOMPARE(s.dialogs.size(), 1);
    const auto& g = s.dialogs[0].geometry;
    QVERIFY(g.is_rectangle);
    // The corners come out from the top left whichever way the drag went. Screen and world
    // coordinates are equal at this view, so the raw pixel positions reappear.
    QCOMPARE(g.points, (PointList{Point{100, 100}, Point{300, 100}, Point{300, 200},
                                  Point{100, 200}}));
    // 200 by 100 pixels at 0.0001 m² each make 2 m².
    QCOMPARE(s.dialogs[0].measure, 200 * 100 * 0.0001);
    // The rubber band stays while the request is open, so the user sees what the form is about;
    // on_create below is what removes it.
    QCOMPARE(s.canvas->find_withtag(QStringLiteral("preview")).size(), 1);
    // Created: added with one undo step, the rubber band gone.
    Surface made;
    made.geometry = g;
    s.dialogs[0].on_create(made);
    QCOMPARE(s.host.undo_pushes, 1);
    QCOMPARE(s.project.surfaces.size(), std::size_t(1));
    QVERIFY(s.canvas->find_withtag(QStringLiteral("preview")).isEmpty());
}

// Press and release at one place make no rectangle. The start point must be cleared too, or a
// later move would stretch a band from it.
void TestCanvasTools::click_without_drag()
{
    Sheet s;
    s.click({50, 50});
    QVERIFY(s.dialogs.isEmpty());
    QVERIFY(!s.canvas->state().start_x);
}

void TestCanvasTools::press_release_on_element()
{
    Sheet s;
    s.project.surfaces.push_back(polygon_surface(s.plan_id, square(100, 100, 100), true));
    // A deliberately wrong area: a click that moves nothing still selects the element, recomputes
    // the area from the outline (100 * 100 * 0.0001 = 1.0) and counts one undo step.
    s.project.surfaces[0].area_gross = 99;
    s.canvas->redraw_all();
    s.click(s.at({150, 150}));
    QCOMPARE(*s.canvas->selection().selected_element(), s.project.surfaces[0].id);
    QCOMPARE(s.host.undo_pushes, 1);
    QCOMPARE(s.project.surfaces[0].area_gross, 1.0);
}

void TestCanvasTools::press_on_snap_point()
{
    Sheet s;
    s.project.surfaces.push_back(polygon_surface(s.plan_id, square(100, 100, 100), true));
    s.canvas->redraw_all();
    // The snap point lies inside the square and the press one pixel away from it. The snap wins:
    // nothing is selected, and a new shape starts at the exact snapped position (120, 130).
    s.canvas->snapping().show_snap_point({120, 130}, QStringLiteral("project_point"));
    s.press(s.at({121, 131}));
    QVERIFY(!s.canvas->selection().selected_element());
    QCOMPARE(*s.canvas->state().start_x, 120.0);
    QCOMPARE(*s.canvas->state().start_y, 130.0);
}

void TestCanvasTools::move_with_children()
{
    Sheet s;
    s.project.surfaces.push_back(polygon_surface(s.plan_id, square(100, 100, 200), true));
    Surface window = polygon_surface(s.plan_id, square(150, 150, 20), true);
    window.parent_id = s.project.surfaces[0].id;
    s.project.surfaces.push_back(window);
    s.canvas->redraw_all();
    // This point is inside the wall but outside the window, which spans 150 to 170, so it is the
    // parent that is picked up and the child has to follow.
    s.press(s.at({250, 250}));
    QCOMPARE(s.canvas->cursor_name(), QStringLiteral("hand2"));
    s.drag(s.at({260, 255}));
    QVERIFY(s.canvas->state().is_dragging);
    // Two moves of (10, 5) add up to (20, 10) for both elements, so (100, 100) becomes (120, 110)
    // and (150, 150) becomes (170, 160). The whole drag is one undo step, not one per move.
    s.drag(s.at({270, 260}));
    s.release(s.at({270, 260}));
    QCOMPARE(*s.project.surfaces[0].geometry->points[0], (Point{120, 110}));
    QCOMPARE(*s.project.surfaces[1].geometry->points[0], (Point{170, 160}));
    QCOMPARE(s.host.undo_pushes, 1);
    QVERIFY(!s.canvas->state().is_dragging);
    QCOMPARE(s.canvas->cursor_name(), QString());
}

void TestCanvasTools::vertex_insertion_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("distance");
    QTest::addColumn<bool>("inserted");
    // The outcome is the same at both zooms, so the limit is a distance on the sheet, not on the
    // screen: 6.5 units at zoom 2 are 13 pixels and insert a point, while 7.5 units at zoom 0.5
    // are under 4 pixels and do not.
    for (double zoom : {0.5, 2.0}) {
        QTest::addRow("zoom %g, 6.5 units", zoom) << zoom << 6.5 << true;
        QTest::addRow("zoom %g, 7.5 units", zoom) << zoom << 7.5 << false;
    }
}

void TestCanvasTools::vertex_insertion()
{
    QFETCH(double, zoom);
    QFETCH(double, distance);
    QFETCH(bool, inserted);
    Sheet s(zoom);
    s.project.surfaces.push_back(polygon_surface(
        s.plan_id, {Point{100, 100}, Point{300, 100}, Point{200, 250}}));
    s.canvas->redraw_all();
    s.canvas->selection().set_selected_element(s.project.surfaces[0].id);
    // Above the top edge, outside the polygon; world to screen rounds to whole pixels.
    const Point p{200, 100 - distance};
    const Point sp = s.canvas->view().world_to_screen(p.x, p.y);
    // Half a unit either side of 7 is not a whole pixel at zoom 0.5: with no offset, y = 93.5
    // gives 46.75, pressed at 47, which is 94 on the sheet, and 92.5 is pressed at 46, which is
    // 92. The distances tested there are 6 and 8, still on their own sides of the limit.
    s.press(QPoint(int(sp.x), int(std::floor(sp.y + 0.5))));
    const auto& pts = s.project.surfaces[0].geometry->points;
    QCOMPARE(pts.size(), std::size_t(inserted ? 4 : 3));
    if (inserted) {
        // The new point takes index 1, between the ends of the top edge, and is put on the edge at
        // y = 100, not where the press was.
        QCOMPARE(pts[1]->y, 100.0);
        QCOMPARE(s.host.undo_pushes, 1);
    }
}

void TestCanvasTools::vertex_removal_data()
{
    QTest::addColumn<int>("vertices");
    QTest::newRow("three stay") << 3;
    QTest::newRow("four lose one") << 4;
}

void TestCanvasTools::vertex_removal()
{
    QFETCH(int, vertices);
    Sheet s;
    // A triangle is the smallest polygon, so a right click on its vertex must change nothing and
    // count no undo step. Both rows therefore end with three points.
    PointList pts = vertices == 3 ? PointList{Point{100, 100}, Point{300, 100}, Point{200, 250}}
                                  : square(100, 100, 150);
    s.project.surfaces.push_back(polygon_surface(s.plan_id, pts));
    s.canvas->redraw_all();
    s.canvas->selection().set_selected_element(s.project.surfaces[0].id);
    QCOMPARE(int(s.canvas->state().editing_points.size()), vertices);
    // The click is about 3.6 pixels from the vertex, so it has to be caught by distance and not by
    // an exact match.
    s.click(s.at(*pts[1]) + QPoint(3, -2), Qt::RightButton);
    QCOMPARE(s.project.surfaces[0].geometry->points.size(), std::size_t(3));
    if (vertices == 4)
        QVERIFY(std::find(s.project.surfaces[0].geometry->points.begin(),
                          s.project.surfaces[0].geometry->points.end(),
                          std::optional<Point>(Point{250, 100}))
                == s.project.surfaces[0].geometry->points.end());
    QCOMPARE(s.host.undo_pushes, vertices == 4 ? 1 : 0);
    // A right click near a vertex of the selected element is used up by the vertex, also when the
    // removal is refused, so no menu opens.
    QCOMPARE(s.canvas->actions().context_menus_shown, 0);
}

// Removing a vertex of an opening in a family of two: the bridge follows the new outline and
// the changed member leaves the family, both before the undo step.
void TestCanvasTools::vertex_removal_keeps_derived_values()
{
    Sheet s;
    const PointList pentagon = {Point{100, 100}, Point{200, 100}, Point{200, 200},
                                Point{150, 250}, Point{100, 200}};
    // Two equal pentagons 300 units apart share the code Fe-1 and so form one family.
    for (double dx : {0.0, 300.0}) {
        PointList pts;
        for (const auto& p : pentagon)
            pts.push_back(Point{p->x + dx, p->y});
        Surface w = polygon_surface(s.plan_id, pts);
        w.kind = SurfaceKind::Ouverture;
        w.xml_type = QStringLiteral("Window");
        w.code = w.geometry->label = QStringLiteral("Fe-1");
        w.original_code = QStringLiteral("Fe-1");
        s.project.surfaces.push_back(w);
    }
    // The bridge is created for the original outlines first; the check at the end then shows that
    // it was updated by the removal.
    update_openings_thermal_bridge(s.project, s.plan_id);
    const QString first = s.project.surfaces[0].id;
    s.canvas->redraw_all();
    s.canvas->selection().set_selected_element(first);
    s.click(s.at({150, 250}), Qt::RightButton); // the pentagon's tip: a square remains

    const Surface* changed = s.project.get_surface_by_id(first);
    QCOMPARE(changed->geometry->points.size(), std::size_t(4));
    // Its shape no longer matches the other Fe-1, so the changed opening gets the next number and
    // drops the link to its original code.
    QCOMPARE(changed->code, QStringLiteral("Fe-2"));
    QVERIFY(!changed->original_code || changed->original_code->isEmpty());
    const Surface* bridge = find_openings_bridge(s.project);
    QVERIFY(bridge);
    // The square left has a perimeter of 400. The untouched pentagon has three sides of 100 and
    // two slanted ones of about 70.71 each, 441.42 together. The bridge is then 841.42 pixels,
    // about 8.41 m; the tolerance absorbs floating point error.
    const double tip = 2 * std::hypot(50.0, 50.0);
    QVERIFY(std::abs(bridge->area_gross - (400 + 300 + tip) * 0.01) < 1e-9);
    QCOMPARE(s.host.undo_pushes, 1);
}

// A selected thermal bridge is an open line: a press or hover on the segment that would close
// it finds no edge there.
void TestCanvasTools::open_line_has_no_closing_edge()
{
    Sheet s;
    Surface line = polygon_surface(s.plan_id, {Point{100, 100}, Point{300, 100}, Point{300, 300}});
    line.kind = SurfaceKind::PontThermique;
    line.geometry->type = QStringLiteral("polyline");
    s.project.surfaces.push_back(line);
    s.canvas->redraw_all();
    s.canvas->selection().set_selected_element(line.id);
    // (200, 200) is the middle of the line from (300, 300) back to (100, 100), the edge that a
    // closed polygon would have.
    s.move(s.at({200, 200}));
    QCOMPARE(s.canvas->cursor_name(), QString());
    s.press(s.at({200, 200}));
    s.release(s.at({200, 200}));
    QCOMPARE(s.project.surfaces[0].geometry->points.size(), std::size_t(3));
    QCOMPARE(s.host.undo_pushes, 0);
    // Its real segments still take a point.
    s.canvas->selection().set_selected_element(line.id);
    s.move(s.at({300, 200}));
    QCOMPARE(s.canvas->cursor_name(), QStringLiteral("pencil"));
    // The point is inserted by the press itself, so the count is checked without a release.
    s.press(s.at({300, 200}));
    QCOMPARE(s.project.surfaces[0].geometry->points.size(), std::size_t(4));
}

// A press selects and drags the element drawn on the canvas pressed, also after the other
// canvas redrew (as after an undo), and "Supprimer la cote" deletes this sheet's dimension.
void TestCanvasTools::clicks_hit_this_sheet()
{
    TwoSheets t;
    t.canvas_b->redraw_all();
    CanvasView& a = *t.canvas_a;
    send_mouse(a, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton,
               screen_of(a, {200, 200}));
    QCOMPARE(a.selection().selected_element(), std::optional(t.wall_on(t.a).id));
    // A drag of 20 units to the right moves A's wall from x = 100 to 120, and B's wall at the same
    // place must not move.
    send_mouse(a, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, screen_of(a, {220, 200}));
    send_mouse(a, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton,
               screen_of(a, {220, 200}));
    QCOMPARE(*t.wall_on(t.a).geometry->points[0], (Point{120, 100}));
    QCOMPARE(*t.wall_on(t.b).geometry->points[0], (Point{100, 100}));

    // Index 1 is A's dimension, as B's was added first. The one left after the deletion must
    // therefore have B as its source.
    a.actions().show_dimension_context_menu(
        QPoint(5, 5), t.project.dimensions[1].canvas_ids.front());
    a.actions().context_menu()->findChild<QAction*>("delete_dimension")->trigger();
    QCOMPARE(t.project.dimensions.size(), std::size_t(1));
    QCOMPARE(t.project.dimensions[0].geometry.source, t.b);
}

// A dimension is hit along its line and on its length label, not across its bounding box; a
// left press goes through it to the element below.
void TestCanvasTools::dimension_hit_shape()
{
    Sheet s;
    s.project.surfaces.push_back(polygon_surface(s.plan_id, square(150, 150, 200), true));
    // The line is the diagonal of a box of 200 by 200, which leaves wide corners inside the box
    // but far from the line: (280, 120) is about 113 pixels away. The stored length is 200 * √2 *
    // 0.01 ≈ 2.83 m.
    Dimension d;
    d.geometry = Geometry{s.plan_id, "polyline", {Point{100, 100}, Point{300, 300}}};
    d.length = 2.83;
    s.project.dimensions.push_back(d);
    s.canvas->redraw_all();
    // Right clicks and names the menu that opened, or gives an empty string if there is none, so a
    // miss can be compared like a hit.
    const auto menu_at = [&s](Point world) {
        s.click(s.at(world), Qt::RightButton);
        QMenu* menu = s.canvas->actions().context_menu();
        return menu ? menu->objectName() : QString();
    };
    const QString dimension = QStringLiteral("dimension_menu");
    QCOMPARE(menu_at({150, 150}), dimension);         // on the line
    QCOMPARE(menu_at({153, 150}), dimension);         // within the pick distance
    QVERIFY(menu_at({280, 120}) != dimension);       // inside the box, far from the line
    QCOMPARE(menu_at({216, 196}), dimension);         // on the label, 14 px off the line
    // The same place on the label that has just opened the dimension's menu: with the left button
    // the wall under it is selected.
    s.click(s.at({216, 196}));
    QCOMPARE(s.canvas->selection().selected_element(), std::optional(s.project.surfaces[0].id));
}

void TestCanvasTools::vertex_drag()
{
    Sheet s;
    s.project.surfaces.push_back(polygon_surface(
        s.plan_id, {Point{100, 100}, Point{300, 100}, Point{200, 250}}));
    s.project.surfaces[0].area_gross = 0;
    s.canvas->redraw_all();
    s.canvas->selection().set_selected_element(s.project.surfaces[0].id);
    // The press is almost 6 pixels off the vertex and still takes it. The vertex then goes to the
    // pointer itself, so the offset of the press is not carried into the final (200, 300).
    s.press(s.at({200, 250}) + QPoint(4, 4));
    QCOMPARE(*s.canvas->state().dragging_point_index, 2);
    s.drag(s.at({200, 300}));
    s.release(s.at({200, 300}));
    QCOMPARE(*s.project.surfaces[0].geometry->points[2], (Point{200, 300}));
    // Base 200 and height 200 halve to 20000 square pixels, 2 m². The area was set to 0 above, so
    // the value must come from the drag.
    QCOMPARE(s.project.surfaces[0].area_gross, 200 * 200 / 2 * 0.0001);
    QCOMPARE(s.host.undo_pushes, 1);
    QCOMPARE(s.canvas->state().editing_points.size(), std::size_t(3));
}

void TestCanvasTools::right_button()
{
    Sheet s;
    // A known view with no offset, so the offset after the pan is the distance dragged.
    s.canvas->set_view({1.0, 0, 0});
    s.press({100, 100}, Qt::RightButton);
    QCOMPARE(s.canvas->cursor_name(), QStringLiteral("fleur"));
    // A single pixel of movement is enough to make the right button a pan: the offset is stored on
    // the plan and the release opens no menu. The click without movement below opens one.
    s.drag({101, 100}, Qt::RightButton);
    s.release({101, 100}, Qt::RightButton);
    QCOMPARE(s.plan().offset_x, 1.0);
    QCOMPARE(s.canvas->actions().context_menus_shown, 0);
    QCOMPARE(s.canvas->cursor_name(), QString());
    s.click({100, 100}, Qt::RightButton);
    QCOMPARE(s.canvas->actions().context_menus_shown, 1);
    // A polygon under construction survives a pan.
    s.canvas->tools().set_draw_mode(QStringLiteral("polygon"));
    s.click({10, 10});
    s.press({200, 200}, Qt::RightButton);
    s.drag({210, 200}, Qt::RightButton);
    s.release({210, 200}, Qt::RightButton);
    QCOMPARE(s.canvas->state().temp_points.size(), std::size_t(1));
}

void TestCanvasTools::cursor_hints()
{
    Sheet s;
    s.project.surfaces.push_back(polygon_surface(
        s.plan_id, {Point{100, 100}, Point{300, 100}, Point{200, 250}}));
    s.canvas->redraw_all();
    s.canvas->selection().set_selected_element(s.project.surfaces[0].id);
    s.move(s.at({300, 105})); // 5 px from a vertex
    QCOMPARE(s.canvas->cursor_name(), QStringLiteral("dotbox"));
    // Between vertex and edge the nearer zone decides: this place is too far from the vertex,
    // almost 16 pixels counting both directions, but within reach of the edge, so the cursor
    // offers a new point.
    s.move(s.at({285, 95})); // 15 px from the vertex, 5 from the top edge
    QCOMPARE(s.canvas->cursor_name(), QStringLiteral("pencil"));
    s.move(s.at({200, 50}));
    QCOMPARE(s.canvas->cursor_name(), QString());
}

void TestCanvasTools::polygon_tool()
{
    Sheet s;
    s.canvas->tools().set_draw_mode(QStringLiteral("polygon"));
    QCOMPARE(s.canvas->cursor_name(), QStringLiteral("pencil"));
    s.click(s.at({100, 100}));
    s.click(s.at({200, 100}));
    s.move(s.at({150, 180}));
    // While drawing, one preview line runs to the pointer and a second shows the edge that would
    // close the outline.
    QVERIFY(s.canvas->state().preview_line_id);
    QVERIFY(s.canvas->state().preview_close_line_id);
    // Return with two points is refused with a message, but the points stay, so the user can go on
    // with the third.
    s.key(Qt::Key_Return);
    QCOMPARE(s.host.prompts.log.size(), 1);
    QCOMPARE(s.host.prompts.log[0].text, QStringLiteral("Un polygone doit avoir au moins 3 points"));
    QCOMPARE(s.canvas->state().temp_points.size(), std::size_t(2));
    s.click(s.at({200, 200}));
    s.double_click(s.at({100, 200}));
    QCOMPARE(s.dialogs.size(), 1);
    const auto& g = s.dialogs[0].geometry;
    QCOMPARE(g.points.size(), std::size_t(4)); // the double click's first press adds a vertex
    // The outline is a square, yet a shape from the polygon tool is not marked as a rectangle. Its
    // measure is 100 * 100 * 0.0001 = 1 m².
    QVERIFY(!g.is_rectangle);
    QCOMPARE(s.dialogs[0].measure, 1.0);
    QCOMPARE(s.canvas->tools().draw_mode(), QStringLiteral("rectangle"));
    QVERIFY(s.canvas->state().temp_points.empty());
    QVERIFY(s.canvas->state().construction_points.empty());
}

void TestCanvasTools::polygon_one_vertex_double_click()
{
    Sheet s;
    int edits = 0;
    s.canvas->actions().element_editor = [&](Surface&) { ++edits; };
    s.project.surfaces.push_back(polygon_surface(s.plan_id, square(100, 100, 100), true));
    s.canvas->redraw_all();
    s.canvas->tools().set_draw_mode(QStringLiteral("polygon"));
    // The first press adds a vertex inside the element. A polygon of one vertex cannot be
    // finished, so the double click goes to the element below and opens its editor, and the vertex
    // stays.
    s.double_click(s.at({150, 150}));
    QCOMPARE(s.canvas->state().temp_points.size(), std::size_t(1));
    QCOMPARE(edits, 1);
}

void TestCanvasTools::linear_preview()
{
    Sheet s;
    s.canvas->tools().set_draw_mode(QStringLiteral("thermal_bridge"));
    s.click(s.at({0, 0}) + QPoint(0, 0));
    s.move(s.at({30, 40}));
    // The sides 30 and 40 give a line of 50 pixels, 0.50 m, and an angle of atan(40 / 30) = 53.1°.
    // Angles grow clockwise on the screen because y points down.
    QCOMPARE(s.texts_tagged(QStringLiteral("preview_line_length")),
             QStringList{QStringLiteral("0.50 m\n53.1°")});
    // The tool is called directly for a point left of the view. A line pointing straight left
    // reads 180.0°, without a minus sign.
    s.canvas->tools().linear().update_preview_line(Point{-50, 0});
    QCOMPARE(s.texts_tagged(QStringLiteral("preview_line_length")),
             QStringList{QStringLiteral("0.50 m\n180.0°")});
}

void TestCanvasTools::dimension_and_bridge()
{
    Sheet s;
    s.canvas->tools().set_draw_mode(QStringLiteral("dimension"));
    s.click(s.at({100, 100}));
    // The second click completes a dimension with no dialog: 200 pixels straight down are 2 m at
    // 90°.
    s.click(s.at({100, 300}));
    QCOMPARE(s.project.dimensions.size(), std::size_t(1));
    QCOMPARE(s.project.dimensions[0].length, 2.0);
    QCOMPARE(s.texts_tagged(QStringLiteral("dimension")),
             QStringList{QStringLiteral("2.00 m\n90.0°")});
    // The label keeps the stored length after a recalibration.
    s.plan().scale_m_per_pixel = 0.5;
    // At 0.5 m per pixel a length computed again from the points would read 100.00 m, so the
    // unchanged text proves that the stored one is shown.
    s.canvas->redraw_all();
    QCOMPARE(s.texts_tagged(QStringLiteral("dimension")),
             QStringList{QStringLiteral("2.00 m\n90.0°")});
    // The scale is put back because the bridge drawn below is measured with it.
    s.plan().scale_m_per_pixel = 0.01;
    QCOMPARE(s.canvas->tools().draw_mode(), QStringLiteral("rectangle"));
    QCOMPARE(s.host.undo_pushes, 0);

    s.canvas->tools().set_draw_mode(QStringLiteral("thermal_bridge"));
    s.double_click(s.at({50, 50})); // one point, nothing finished
    QCOMPARE(s.canvas->state().temp_points.size(), std::size_t(1));
    QVERIFY(s.dialogs.isEmpty());
    s.click(s.at({150, 50}));
    // The first press of the double click adds the third point and the double click finishes the
    // line without a fourth: 100 + 100 pixels make 2 m.
    s.double_click(s.at({150, 150}));
    QCOMPARE(s.dialogs.size(), 1);
    QCOMPARE(s.dialogs[0].geometry.type, QStringLiteral("polyline"));
    QCOMPARE(s.dialogs[0].geometry.points.size(), std::size_t(3));
    QCOMPARE(s.dialogs[0].measure, 2.0);
    QCOMPARE(*s.dialogs[0].default_kind, SurfaceKind::PontThermique);
    QCOMPARE(s.canvas->tools().draw_mode(), QStringLiteral("rectangle"));
}

void TestCanvasTools::calibration()
{
    Sheet s;
    s.project.surfaces.push_back(polygon_surface(s.plan_id, {Point{0, 0}, Point{100, 0},
                                                             Point{100, 200}, Point{0, 200}}, true));
    s.plan().scale_m_per_pixel = 0.05;
    s.canvas->redraw_all();
    s.canvas->tools().set_draw_mode(QStringLiteral("calibrate"));
    QCOMPARE(s.canvas->cursor_name(), QStringLiteral("bottom_tee"));
    // The answer is queued before the clicks because the question comes up inside the second one.
    // It uses a decimal comma, which must be read as 2.5.
    s.host.prompts.text_answers << QStringLiteral("2,5");
    s.click(s.at({300, 300}));
    s.click(s.at({550, 300}));
    // 2.5 m over the 250 pixels between the clicks give 0.01. The area then follows the new scale:
    // 100 * 200 * 0.0001 = 2 m², where the old scale of 0.05 would give 50.
    QCOMPARE(s.plan().scale_m_per_pixel, 0.01);
    QCOMPARE(s.project.surfaces[0].area_gross, 2.0);
    QCOMPARE(s.canvas->tools().draw_mode(), QStringLiteral("rectangle"));
    QVERIFY(s.canvas->find_withtag(QStringLiteral("calibration")).isEmpty());
    QCOMPARE(s.host.undo_pushes, 0);
}

void TestCanvasTools::calibration_refused_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("close_points");
    QTest::newRow("zero") << "0" << false;
    QTest::newRow("negative") << "-3" << false;
    QTest::newRow("text") << "abc" << false;
    // A null string stands for a cancelled question and is turned into nullopt by the test, which
    // an empty answer would not be.
    QTest::newRow("cancelled") << QString() << false;
    QTest::newRow("too close") << "1" << true;
}

void TestCanvasTools::calibration_refused()
{
    QFETCH(QString, answer);
    QFETCH(bool, close_points);
    Sheet s;
    s.canvas->tools().set_draw_mode(QStringLiteral("calibrate"));
    s.host.prompts.text_answers << (answer.isNull() ? std::nullopt : std::optional<QString>(answer));
    s.click(s.at({300, 300}));
    // Clicking the same place twice gives a distance of zero, which is refused before any question
    // is asked. The scripted answer "1" is thus still waiting for the second pair, where 1 m over
    // 100 pixels gives 0.01.
    s.click(close_points ? s.at({300, 300}) : s.at({400, 300}));
    QCOMPARE(s.plan().scale_m_per_pixel, 0.01);
    if (close_points) {
        QCOMPARE(s.host.prompts.log.last().text,
                 QStringLiteral("Les deux points sont trop proches pour calibrer."));
        // Both points are dropped: a new pair calibrates.
        QVERIFY(s.canvas->state().calibration_points.empty());
        QCOMPARE(s.canvas->tools().draw_mode(), QStringLiteral("calibrate"));
        s.click(s.at({300, 300}));
        s.click(s.at({400, 300}));
        QCOMPARE(s.plan().scale_m_per_pixel, 0.01);
    }
    QCOMPARE(s.canvas->tools().draw_mode(), QStringLiteral("rectangle"));
}

void TestCanvasTools::tool_prompts_follow_language_data()
{
    QTest::addColumn<QString>("lang");
    QTest::newRow("fr") << "fr";
    QTest::newRow("de") << "de";
    QTest::newRow("it") << "it";
}

void TestCanvasTools::tool_prompts_follow_language()
{
    QFETCH(QString, lang);
    Sheet s;
    s.host.lang = lang;
    s.canvas->tools().set_draw_mode(QStringLiteral("polygon"));
    s.click(s.at({100, 100}));
    s.click(s.at({200, 100}));
    // Two points are too few, which brings up the first box; Escape then drops the polygon before
    // the next tool is chosen.
    s.key(Qt::Key_Return);
    s.key(Qt::Key_Escape);
    s.canvas->tools().set_draw_mode(QStringLiteral("calibrate"));
    s.click(s.at({300, 300}));
    // The pair at one place brings up the second box and is dropped. The pair after it is far
    // enough apart and brings up the third, the question for the distance.
    s.click(s.at({300, 300})); // too close
    s.click(s.at({300, 300}));
    s.click(s.at({400, 300}));
    // The box's title and text in the language of the window, never the French ones elsewhere.
    const QList<QPair<QString, QString>> expected = {
        {"error", "polygon_too_few_points"},
        {"calibration_title", "calibration_too_close"},
        {"calibration_title", "calibration_distance"},
    };
    // The count is compared first, so the loop can index the log by the expected entries.
    QCOMPARE(s.host.prompts.log.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const auto& [title, text] = expected[i];
        const auto& box = s.host.prompts.log[i];
        QCOMPARE(box.title, veltrac::tr(lang, title));
        QCOMPARE(box.text, veltrac::tr(lang, text));
        // A lookup that fell back to French would satisfy the two comparisons above on both sides,
        // so the texts must also differ from the French ones.
        if (lang != QLatin1String("fr")) {
            QVERIFY2(box.title != veltrac::tr("fr", title), qPrintable(box.title));
            QVERIFY2(box.text != veltrac::tr("fr", text), qPrintable(box.text));
        }
    }
    QCOMPARE(veltrac::tr("fr", "calibration_distance"), QStringLiteral("Distance réelle (mètres) :"));
}

// A box the tools open, counting the snap marks on the canvas when it opens.
class MarkCountingPrompter : public ScriptedPrompter {
public:
    // The canvas is kept by reference and read each time a box opens, so it has to outlive the
    // prompter's use.
    explicit MarkCountingPrompter(CanvasView& canvas) : canvas_(canvas) {}
    QList<qsizetype> marks;
    void warn(QWidget* p, const QString& title, const QString& text) override
    {
        // The marks are counted before the base class answers, at the moment when the user would
        // see the box appear. Each box adds one entry, so the list also tells how many opened.
        marks << count();
        ScriptedPrompter::warn(p, title, text);
    }
    std::optional<QString> ask_text(QWidget* p, const QString& title, const QString& label,
                                    const QString& initial) override
    {
        marks << count();
        return ScriptedPrompter::ask_text(p, title, label, initial);
    }

private:
    qsizetype count() const { return canvas_.find_withtag(QStringLiteral("snap")).size(); }
    CanvasView& canvas_;
};

void TestCanvasTools::pointer_marks_leave_with_pointer()
{
    Sheet s;
    s.project.surfaces.push_back(polygon_surface(s.plan_id, square(100, 100, 200), true));
    s.canvas->redraw_all();
    const auto marked = [&] { return !s.canvas->find_withtag(QStringLiteral("snap")).isEmpty(); };
    // About 2 pixels from the wall's corner at (100, 100), close enough to show a snap mark there.
    const QPoint near_corner = s.at({102, 101});

    s.move(near_corner);
    QVERIFY(marked());
    QEvent leave(QEvent::Leave);
    // The leave event goes to the canvas widget itself. The mark and the remembered snap point
    // must both go, or the next press could still start from a snap no longer shown.
    QApplication::sendEvent(s.canvas.get(), &leave);
    QVERIFY(!marked());
    QVERIFY(!s.canvas->state().snap_point);
    s.move(near_corner);
    QVERIFY(marked()); // back with the next move

    // A dialog taking the focus can cover the pointer without a leave event, so losing the focus
    // has to clear the mark as well.
    QFocusEvent to_dialog(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(s.canvas.get(), &to_dialog);
    QVERIFY(!marked());

    // A box a tool opens covers the pointer: the mark is gone before it shows.
    MarkCountingPrompter prompts(*s.canvas);
    s.host.other_prompter = &prompts;
    s.canvas->tools().set_draw_mode(QStringLiteral("calibrate"));
    s.click(s.at({500, 500}));
    s.move(near_corner);
    QVERIFY(marked());
    s.click(near_corner);
    // One box, with no mark on the canvas when it opened. The checks before the click show that
    // there was a mark to remove.
    QCOMPARE(prompts.marks, QList<qsizetype>{0});
    QCOMPARE(prompts.log.size(), 1);
    QCOMPARE(s.canvas->tools().draw_mode(), QStringLiteral("rectangle"));

    s.canvas->tools().set_draw_mode(QStringLiteral("polygon"));
    s.click(s.at({500, 500}));
    s.move(near_corner);
    // One point is too few for a polygon, so Return opens the warning and adds a second zero to
    // the list.
    s.key(Qt::Key_Return);
    QCOMPARE(prompts.marks, (QList<qsizetype>{0, 0}));

    // So does the element dialog after a rubber band that ends on a corner.
    s.key(Qt::Key_Escape);
    // Starting from -1 tells a dialog that was not requested from one requested with no marks.
    qsizetype marks_at_dialog = -1;
    s.canvas->actions().element_dialog = [&](ElementDialogRequest) {
        marks_at_dialog = s.canvas->find_withtag(QStringLiteral("snap")).size();
    };
    s.press(s.at({500, 500}));
    s.drag(near_corner);
    s.release(near_corner);
    QCOMPARE(marks_at_dialog, 0);
}

void TestCanvasTools::element_dialog_keeps_clear_of_labels_data()
{
    // The shapes are 30 by 20, 6 by 70, 140 by 5 and 4 by 4 units: too small in both directions,
    // or in just one.
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("to");
    QTest::newRow("small") << QPointF(10, 10) << QPointF(40, 30);
    QTest::newRow("narrow") << QPointF(10, 10) << QPointF(16, 80);
    QTest::newRow("flat") << QPointF(10, 10) << QPointF(150, 15);
    QTest::newRow("tiny") << QPointF(10, 10) << QPointF(14, 14);
}

void TestCanvasTools::element_dialog_keeps_clear_of_labels()
{
    // A small shape near the top left corner of the screen: its labels do not fit inside it
    // and go beside it, where the form would open.
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    Sheet s;
    s.canvas->move(0, 0);
    // Without the recording hook the real form opens, as a child of the canvas, which is how it is
    // found below.
    s.canvas->actions().element_dialog = nullptr;
    s.press(s.at({from.x(), from.y()}));
    s.drag(s.at({to.x(), to.y()}));
    s.release(s.at({to.x(), to.y()}));
    // The guarded pointer becomes null if the dialog is deleted while the test waits, so it cannot
    // be left dangling.
    QPointer<ElementDialog> dialog = s.canvas->findChild<ElementDialog*>();
    QVERIFY(dialog);
    // The form is not yet complete when it opens; its geometry is read once it is filled, as its
    // contents can change its size.
    QTRY_VERIFY(dialog->is_filled());
    std::vector<QRect> labels;
    // Label boxes are computed in viewport coordinates through the item's device transform, then
    // mapped to global ones, because the frame of the form is given in screen coordinates.
    for (CanvasItemId id : s.canvas->find_withtag(QStringLiteral("preview_overlay")))
        if (const auto* e = dynamic_cast<const ElementItem*>(s.canvas->item(id)))
            for (const auto& [role, box] :
                 e->painted_label_boxes(e->deviceTransform(s.canvas->viewportTransform())))
                labels.push_back(QRect(s.vp()->mapToGlobal(box.topLeft().toPoint()),
                                       box.size().toSize()));
    // Without labels the loop below would check nothing and pass.
    QVERIFY(!labels.empty());
    // The frame geometry includes the title bar and borders, which would hide a label as much as
    // the form's contents.
    const QRect form = dialog->frameGeometry();
    const QRect screen = s.canvas->screen()->availableGeometry();
    QVERIFY(screen.contains(form));
    for (const QRect& label : labels)
        QVERIFY2(!form.intersects(label),
                 qPrintable(QStringLiteral("form %1,%2 %3x%4 over a label at %5,%6 %7x%8")
                                .arg(form.x()).arg(form.y()).arg(form.width()).arg(form.height())
                                .arg(label.x()).arg(label.y()).arg(label.width())
                                .arg(label.height())));
    dialog->close();
}

void TestCanvasTools::escape()
{
    Sheet s;
    s.canvas->tools().set_draw_mode(QStringLiteral("polygon"));
    s.click(s.at({10, 10}));
    s.click(s.at({50, 10}));
    // Escape drops the points and also leaves the polygon tool, so the click further down selects
    // an element and adds no vertex.
    s.key(Qt::Key_Escape);
    QVERIFY(s.canvas->state().temp_points.empty());
    QCOMPARE(s.canvas->tools().draw_mode(), QStringLiteral("rectangle"));
    s.project.surfaces.push_back(polygon_surface(s.plan_id, square(100, 100, 50), true));
    s.canvas->redraw_all();
    s.click(s.at({120, 120}));
    QVERIFY(s.canvas->selection().selected_element());
    s.key(Qt::Key_Escape);
    QVERIFY(!s.canvas->selection().selected_element());

    // Escape while a rectangle is dragged drops it; releasing the button then opens nothing.
    s.press({300, 300});
    s.drag({400, 380});
    QCOMPARE(s.canvas->find_withtag(QStringLiteral("preview")).size(), 1);
    s.key(Qt::Key_Escape);
    QVERIFY(s.canvas->find_withtag(QStringLiteral("preview")).isEmpty());
    // The button is still held after Escape, so moves and a release keep arriving. They must not
    // bring the band back or ask for an element.
    s.drag({420, 400});
    s.release({420, 400});
    QVERIFY(s.dialogs.isEmpty());
    QVERIFY(s.canvas->find_withtag(QStringLiteral("preview")).isEmpty());
    QCOMPARE(s.canvas->cursor_name(), QString());
    // The next drag draws as usual.
    s.press({300, 300});
    s.drag({400, 380});
    s.release({400, 380});
    QCOMPARE(s.dialogs.size(), 1);
}

void TestCanvasTools::return_finishes_lines()
{
    Sheet s;
    s.canvas->tools().set_draw_mode(QStringLiteral("thermal_bridge"));
    s.click(s.at({50, 50}));
    // Nothing opens, but the point is kept: the two clicks after it make a line of three points, 2
    // m long.
    s.key(Qt::Key_Return); // one point: nothing to finish
    QVERIFY(s.dialogs.isEmpty());
    s.click(s.at({150, 50}));
    s.click(s.at({150, 150}));
    s.key(Qt::Key_Return);
    QCOMPARE(s.dialogs.size(), 1);
    QCOMPARE(s.dialogs[0].geometry.type, QStringLiteral("polyline"));
    QCOMPARE(s.dialogs[0].geometry.points.size(), std::size_t(3));
    QCOMPARE(s.dialogs[0].measure, 2.0);

    s.canvas->tools().set_draw_mode(QStringLiteral("dimension"));
    s.click(s.at({100, 100}));
    // Key_Enter is the key of the numeric pad, distinct from Key_Return. It too leaves the first
    // point in place, so one more click completes the dimension.
    s.key(Qt::Key_Enter); // a dimension needs its second point
    QVERIFY(s.project.dimensions.empty());
    s.click(s.at({100, 300}));
    QCOMPARE(s.project.dimensions.size(), std::size_t(1));
}

void TestCanvasTools::home_is_inert()
{
    Sheet s;
    s.project.surfaces.push_back(polygon_surface(s.plan_id, square(100, 100, 50), true));
    // The home flag is set before the redraw and the tool change, and both the tool and the mouse
    // must respect it: the polygon mode is refused and the rectangle mode stays.
    s.canvas->set_is_home(true);
    s.canvas->redraw_all();
    s.canvas->tools().set_draw_mode(QStringLiteral("polygon"));
    QCOMPARE(s.canvas->tools().draw_mode(), QStringLiteral("rectangle"));
    // The press is inside the square and the drag long enough for a rectangle, so on an ordinary
    // sheet it would select or draw something. The right click likewise would open a menu.
    s.press({120, 120});
    s.drag({200, 200});
    s.release({200, 200});
    s.click({10, 10}, Qt::RightButton);
    QVERIFY(s.dialogs.isEmpty());
    QVERIFY(!s.canvas->selection().selected_element());
    QCOMPARE(s.canvas->actions().context_menus_shown, 0);
}

// Provides a main that creates a QApplication, which the widgets need before any of them is built.
QTEST_MAIN(TestCanvasTools)
#include "tst_canvas_tools.moc"
