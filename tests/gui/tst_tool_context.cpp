// The drawing tools driven through a stand-in tool context, without a canvas: press, move and
// release sequences in world coordinates, and what the tools ask of their context (previews
// drawn, the element dialog, the element recorded in the project).

#include "canvas/canvas_items.h"
#include "canvas/drawing_state.h"
#include "canvas/polygon_tool.h"
#include "canvas/rectangle_tool.h"
#include "canvas/tool_context.h"
#include "fake_host.h"
#include "models.h"

#include <QApplication>
#include <QHash>
#include <QTest>
#include <QWidget>

#include <cmath>
#include <memory>

using namespace veltrac;

namespace {

// Records what a tool asks; items are real preview items so that the tools can read them back.
class FakeToolContext : public ToolContext {
public:
    // Every context starts with one plan at 0.01 m per unit, so 100 by 100 units make 1 m². The id
    // is kept apart from the plan because plan() looks the plan up by it at each call.
    FakeToolContext()
    {
        Plan sheet(QStringLiteral("Plan"));
        sheet.scale_m_per_pixel = 0.01;
        id_ = sheet.id;
        project_.plans.insert(sheet);
    }
    // The context owns the items, as no scene holds them. delete_item takes an item out of the
    // hash as it deletes it, so only those still alive are left here and none is deleted twice.
    ~FakeToolContext() override { qDeleteAll(items_); }

    FakeHost host;
    // Compared whole in several tests, so an extra call or another order fails them. Tests clear
    // the list between steps to look at one step alone.
    QStringList calls;        // the element operations asked, in order
    // Requests are kept instead of shown; a test plays the user by calling on_create or on_cancel
    // on the stored request.
    QList<ElementDialogRequest> dialogs;
    // Surfaces a press at any point hits (the fake has no geometry of its own).
    QHash<CanvasItemId, QString> element_items;
    // Returned for any point, radius and tags. Left empty, each press lands on empty space.
    QList<CanvasItemId> hits;

    // Items drawn with a tag, still alive.
    int count_tagged(const QString& tag) const
    {
        int n = 0;
        // tags_ keeps the entries of deleted items, so an id counts only while items_ still holds
        // it.
        for (auto it = tags_.cbegin(); it != tags_.cend(); ++it)
            n += items_.contains(it.key()) && it.value().contains(tag);
        return n;
    }
    QPolygonF shape_points(CanvasItemId id) const
    {
        // An unknown id gives a null pointer and a marker fails the cast; both end as an empty
        // polygon, which a size check then reports instead of a crash.
        auto* shape = dynamic_cast<PreviewShapeItem*>(items_.value(id));
        return shape ? shape->points() : QPolygonF();
    }

    CanvasHost& app() override { return host; }
    Project& project() override { return project_; }
    const QString& plan_id() const override { return id_; }
    Plan* plan() override { return project_.plans.find(id_); }
    DrawingState& state() override { return state_; }

    CanvasItemId add_marker(Point world, bool square, double half_px, const QColor& outline,
                            const QColor& fill, double width, const QStringList& tags,
                            int stipple_percent, bool dashed) override
    {
        auto* m = new MarkerItem(square ? MarkerItem::Shape::Square : MarkerItem::Shape::Circle,
                                 half_px, outline, fill, width, stipple_percent, dashed);
        m->setPos(world.x, world.y);
        return keep(m, tags);
    }
    // Fill and stipple are dropped, so tests can tell that a shape exists and where its points
    // lie, but not how it is filled.
    CanvasItemId add_shape(const PointList& points, bool closed, const QColor& color,
                           double width, bool dashed, const QStringList& tags,
                           const QColor& /*fill*/, int /*stipple_percent*/) override
    {
        return keep(new PreviewShapeItem(polygon(points), closed, color, width, dashed), tags);
    }
    void set_shape_points(CanvasItemId id, const PointList& points) override
    {
        if (auto* shape = dynamic_cast<PreviewShapeItem*>(items_.value(id)))
            shape->set_points(polygon(points));
    }
    QGraphicsItem* item(CanvasItemId id) const override { return items_.value(id); }
    // take() returns null for an id that is already gone, and deleting null does nothing, so the
    // same id may be deleted again. delete_tag depends on this, since it also meets the tags of
    // dead items.
    void delete_item(CanvasItemId id) override { delete items_.take(id); }
    void forget_item(std::optional<CanvasItemId>& id) override
    {
        if (id)
            delete_item(*id);
        // Reset even when the item had been deleted by its tag before, so that the state never
        // keeps the id of a dead item after this call.
        id.reset();
    }
    void delete_tag(const QString& tag) override
    {
        // Deleting inside the loop is sound because delete_item changes items_ and leaves tags_,
        // the hash being walked, untouched.
        for (auto it = tags_.cbegin(); it != tags_.cend(); ++it)
            if (it.value().contains(tag))
                delete_item(it.key());
    }
    QList<CanvasItemId> hit_items(Point, double, const QStringList&) const override
    {
        return hits;
    }
    Surface* get_element_by_canvas_id(CanvasItemId id) override
    {
        // Goes from canvas id to surface id to the project's own surface, so a tool edits the
        // stored element and not a copy. A null result means the item belongs to no element.
        return element_items.contains(id) ? project_.get_surface_by_id(element_items.value(id))
                                           : nullptr;
    }
    // Screen and world are the same here: one pixel is one unit, with no zoom or offset, so
    // expected positions can be read straight from the pointer coordinates.
    Point world_to_screen(double x, double y) const override { return {x, y}; }
    // Only noted: the pointer position is not changed, so points land exactly where a test puts
    // them.
    void snap_to_all(double, double, const Surface*) override { calls << "snap"; }

    CanvasItemId draw_text_with_stroke(double, double, const QString&, const QFont&,
                                       const QColor&, const QColor&, int,
                                       const QStringList& tags) override
    {
        // A small marker takes the place of the text. It carries the tags and can be deleted like
        // other items, but the wording is not kept.
        return keep(new MarkerItem(MarkerItem::Shape::Circle, 1, Qt::black, Qt::black, 1, 100,
                                   false),
                    tags);
    }
    void clear_previews() override { delete_tag(QStringLiteral("preview")); }
    void forget_preview_geometry() override {}
    void draw_scale_bar() override {}

    void open_element_dialog(ElementDialogRequest request) override
    {
        // Returns at once without waiting for an answer, so a test can look at the tool's state
        // between the request and its confirmation or cancelling.
        calls << "dialog";
        dialogs << std::move(request);
    }
    void ensure_unique_after_geometry_change(Surface&) override { calls << "family rule"; }
    void redraw_all() override { calls << "redraw all"; }
    // Both one undo step; the canvas behind a tool redraws for the first only.
    void record_change() override
    {
        calls << "record";
        host.record_change(ProjectDocument::Change::Elements, id_);
    }
    void record_drawn_change() override
    {
        calls << "record drawn";
        host.record_change(ProjectDocument::Change::Elements, id_);
    }
    void plan_calibrated() override { calls << "calibrated"; }
    void redraw_element(Surface& s) override { calls << "redraw " + s.code; }
    void update_element_area(Surface& s) override { calls << "measure " + s.code; }
    void update_openings_thermal_bridge() override { calls << "bridge"; }
    void add_element_to_project(Surface surface) override
    {
        // The code must be read before the surface is moved into the project. The host is told
        // last, when the element is already in the list.
        calls << "add " + surface.code;
        project_.surfaces.push_back(std::move(surface));
        host.record_change(ProjectDocument::Change::Elements, id_);
    }
    void on_linear_created(const PointList&, const QString&) override { calls << "linear"; }
    void refresh_sidebar() override {}
    const std::optional<QString>& selected_element() const override { return selected_; }
    void set_selected_element(const std::optional<QString>& id) override
    {
        calls << "select " + id.value_or(QStringLiteral("none"));
        selected_ = id;
    }
    void hide_editing_points() override {}
    void clear_selection_state() override
    {
        calls << "deselect";
        selected_.reset();
    }

    const QString& draw_mode() const override { return state_.draw_mode; }
    void set_draw_mode(const QString& mode) override { state_.draw_mode = mode; }
    void set_cursor_name(const QString&) override {}
    void cancel_construction() override
    {
        // Points, preview items and mode are all put back here, so a tool that leaves cancelling
        // to its context ends in rectangle mode with nothing drawn.
        calls << "cancel";
        state_.temp_points.clear();
        delete_tag(QStringLiteral("preview"));
        state_.draw_mode = QStringLiteral("rectangle");
    }
    void cleanup_drawing() override { calls << "cleanup"; }
    void take_focus() override {}
    QWidget* dialog_parent() override { return &parent_; }

private:
    static QPolygonF polygon(const PointList& points)
    {
        QPolygonF out;
        // Entries of a point list may be empty; they are skipped, so the polygon can have fewer
        // points than the list.
        for (const auto& p : points)
            if (p)
                out << QPointF(p->x, p->y);
        return out;
    }
    // Takes ownership of the item. Ids count up from 1 and are not reused, so the id of a deleted
    // item cannot come to mean a newer one.
    CanvasItemId keep(QGraphicsItem* item, const QStringList& tags)
    {
        const CanvasItemId id = next_id_++;
        items_.insert(id, item);
        tags_.insert(id, tags);
        return id;
    }

    Project project_;
    QString id_;
    DrawingState state_;
    std::optional<QString> selected_;
    QHash<CanvasItemId, QGraphicsItem*> items_;
    QHash<CanvasItemId, QStringList> tags_;
    CanvasItemId next_id_ = 1;
    // A real widget, so a context can be built only once the application object exists.
    QWidget parent_;
};

using Points = QList<QPointF>;

PointList point_list(const Points& points)
{
    PointList out;
    for (const QPointF& p : points)
        out.push_back(Point{p.x(), p.y()});
    return out;
}

Points points_of(const PointList& list)
{
    Points out;
    for (const auto& p : list)
        if (p)
            out << QPointF(p->x, p->y);
    return out;
}

} // namespace

// Each test builds its own context and tool, so nothing carries over from one data row or test to
// the next. The slots ending in _data fill the table that the test of the same name reads row by
// row.
class TestToolContext : public QObject {
    Q_OBJECT
private slots:
    void polygon_sequences_data();
    void polygon_sequences();
    void polygon_previews_follow_the_pointer();
    void rectangle_rubber_band_data();
    void rectangle_rubber_band();
    void rectangle_moves_an_element_as_one_recorded_step();
};

void TestToolContext::polygon_sequences_data()
{
    QTest::addColumn<Points>("clicks");
    QTest::addColumn<QString>("finish"); // "double" or "return"
    QTest::addColumn<bool>("dialog");
    QTest::addColumn<double>("measure"); // m² at 0.01 m per unit
    QTest::addColumn<int>("warnings");

    // Half of 100 by 100 units is 5000 square units; times 0.01 squared that is 0.5 m². The square
    // gives 200 by 200, 40000 square units, hence 4.0 m².
    const Points triangle = {{0, 0}, {100, 0}, {0, 100}};
    const Points square = {{0, 0}, {200, 0}, {200, 200}, {0, 200}};
    QTest::newRow("triangle, double click") << triangle << "double" << true << 0.5 << 0;
    QTest::newRow("square, Return") << square << "return" << true << 4.0 << 0;
    // A double click on two points finishes nothing; Return says why.
    QTest::newRow("two points, double click") << Points{{0, 0}, {50, 0}} << "double" << false
                                              << 0.0 << 0;
    QTest::newRow("two points, Return") << Points{{0, 0}, {50, 0}} << "return" << false << 0.0
                                        << 1;
}

void TestToolContext::polygon_sequences()
{
    QFETCH(Points, clicks);
    QFETCH(QString, finish);
    QFETCH(bool, dialog);
    QFETCH(double, measure);
    QFETCH(int, warnings);

    FakeToolContext ctx;
    ctx.state().draw_mode = QStringLiteral("polygon");
    PolygonTool tool(ctx);
    for (const QPointF& p : clicks) {
        tool.on_click({p.x(), p.y()});
        tool.on_release({p.x(), p.y()});
    }
    QCOMPARE(ctx.state().temp_points.size(), std::size_t(clicks.size()));
    QCOMPARE(ctx.state().construction_points.size(), std::size_t(clicks.size()));

    // Only the double click reports whether it was handled. For Return the comma expression passes
    // the expected value through, so that case is judged by the dialog and warning counts below.
    // The double click comes at the origin, whatever the last point was, and must add no point of
    // its own.
    const bool handled = finish == QLatin1String("double") ? tool.on_double_click({0, 0})
                                                           : (tool.on_return_key(), dialog);
    QCOMPARE(handled, dialog);
    QCOMPARE(ctx.dialogs.size(), dialog ? 1 : 0);
    QCOMPARE(int(ctx.host.prompts.log.size()), warnings);
    if (!dialog) {
        QCOMPARE(ctx.draw_mode(), QStringLiteral("polygon")); // still drawing
        return;
    }
    const ElementDialogRequest& request = ctx.dialogs.first();
    QCOMPARE(request.geometry.source, ctx.plan_id());
    QCOMPARE(request.geometry.type, QStringLiteral("polygon"));
    QCOMPARE(points_of(request.geometry.points), clicks);
    QVERIFY(std::abs(request.measure - measure) < 1e-9);
    // The tool is reset while the dialog is open: no marks, no lines to the pointer, back to
    // rectangle.
    QCOMPARE(ctx.draw_mode(), QStringLiteral("rectangle"));
    QVERIFY(ctx.state().temp_points.empty());
    QVERIFY(ctx.state().construction_points.empty());
    QVERIFY(!ctx.state().preview_line_id && !ctx.state().preview_close_line_id);

    // Confirming the dialog records the element in the project as one undo step.
    Surface s;
    s.code = QStringLiteral("Mu-1");
    s.geometry = request.geometry;
    // Runs the callback the tool left in the request, as a confirmed dialog would. It must still
    // work although the tool has already dropped its points, so the geometry has to come from the
    // surface.
    request.on_create(s);
    QCOMPARE(ctx.project().surfaces.size(), std::size_t(1));
    QCOMPARE(points_of(ctx.project().surfaces[0].geometry->points), clicks);
    QCOMPARE(ctx.host.undo_pushes, 1);
}

void TestToolContext::polygon_previews_follow_the_pointer()
{
    FakeToolContext ctx;
    ctx.state().draw_mode = QStringLiteral("polygon");
    PolygonTool tool(ctx);
    tool.on_motion({5, 5}); // nothing placed: no preview
    QCOMPARE(ctx.count_tagged(QStringLiteral("preview")), 0);

    tool.on_click({0, 0});
    tool.on_release({0, 0});
    tool.on_motion({40, 0});
    // One mark and the line to the pointer.
    QCOMPARE(ctx.count_tagged(QStringLiteral("preview")), 2);
    // With a single point the closing line would lie on the line to the pointer, so it is expected
    // only from the second point on.
    QVERIFY(ctx.state().preview_line_id && !ctx.state().preview_close_line_id);
    QCOMPARE(ctx.shape_points(*ctx.state().preview_line_id),
             QPolygonF({QPointF(0, 0), QPointF(40, 0)}));

    // Two marks, the side between them, the line to the pointer and the one closing the shape.
    tool.on_click({40, 0});
    tool.on_release({40, 0});
    tool.on_motion({40, 30});
    QCOMPARE(ctx.count_tagged(QStringLiteral("preview")), 5);
    // The line to the pointer starts at the last point placed, the closing line at the first; both
    // end at the pointer.
    QCOMPARE(ctx.shape_points(*ctx.state().preview_line_id),
             QPolygonF({QPointF(40, 0), QPointF(40, 30)}));
    QCOMPARE(ctx.shape_points(*ctx.state().preview_close_line_id),
             QPolygonF({QPointF(0, 0), QPointF(40, 30)}));

    // A third point: the outline so far shows filled.
    tool.on_click({40, 30});
    tool.on_release({40, 30});
    QVERIFY(ctx.state().current_shape);
    // Three points, the placed ones only: the pointer is not part of the filled outline.
    QCOMPARE(ctx.shape_points(*ctx.state().current_shape).size(), 3);

    QVERIFY(tool.cancel_current_drawing());
    // The list has not been cleared since the start, so this also shows that placing points and
    // moving asked for no redraw and no record.
    QCOMPARE(ctx.calls, QStringList{"cancel"});
    QCOMPARE(ctx.count_tagged(QStringLiteral("preview")), 0);
    QVERIFY(!tool.cancel_current_drawing()); // nothing left to cancel
}

void TestToolContext::rectangle_rubber_band_data()
{
    QTest::addColumn<QPointF>("press");
    QTest::addColumn<Points>("drags");
    QTest::addColumn<Points>("corners"); // of the requested element; empty: no dialog
    QTest::addColumn<double>("measure");

    // 50 by 30 units are 1500 square units, which makes 0.15 m² at this scale. The order expected
    // is top left, top right, bottom right, bottom left.
    QTest::newRow("down-right") << QPointF(10, 10) << Points{{30, 20}, {60, 40}}
                                << Points{{10, 10}, {60, 10}, {60, 40}, {10, 40}} << 0.15;
    // Dragged up and to the left: the corners still start at the top left.
    QTest::newRow("up-left") << QPointF(60, 40) << Points{{10, 10}}
                             << Points{{10, 10}, {60, 10}, {60, 40}, {10, 40}} << 0.15;
    QTest::newRow("press and release") << QPointF(10, 10) << Points{} << Points{} << 0.0;
}

void TestToolContext::rectangle_rubber_band()
{
    QFETCH(QPointF, press);
    QFETCH(Points, drags);
    QFETCH(Points, corners);
    QFETCH(double, measure);

    FakeToolContext ctx;
    RectangleTool tool(ctx);
    tool.on_click({press.x(), press.y()});
    QCOMPARE(ctx.calls, QStringList{"deselect"}); // a press on empty space
    for (const QPointF& d : drags) {
        tool.on_drag({d.x(), d.y()});
        QVERIFY(ctx.state().current_shape);
        QCOMPARE(ctx.shape_points(*ctx.state().current_shape).size(), 4);
        // Index 2 is the corner opposite the press, even when dragging up and left: there the
        // preview has (10, 10) at index 2, while the requested element has it first.
        QCOMPARE(ctx.shape_points(*ctx.state().current_shape)[2], d); // the corner follows
    }
    // Two drags still leave one preview: the band is replaced or reshaped, not added to.
    QCOMPARE(ctx.count_tagged(QStringLiteral("preview")), drags.isEmpty() ? 0 : 1);
    const QPointF end = drags.isEmpty() ? press : drags.last();
    tool.on_release({end.x(), end.y()});

    QCOMPARE(ctx.dialogs.size(), corners.isEmpty() ? 0 : 1);
    // Checked before the early return, since a press without a drag must clear the drawing state
    // as well.
    QVERIFY(!ctx.state().start_x && !ctx.state().drawing_started);
    if (corners.isEmpty())
        return;
    const ElementDialogRequest& request = ctx.dialogs.first();
    QVERIFY(request.geometry.is_rectangle);
    QCOMPARE(points_of(request.geometry.points), corners);
    QVERIFY(std::abs(request.measure - measure) < 1e-9);
    // Cancelling asks for the cleanup and leaves both the project and the undo history as they
    // were.
    request.on_cancel();
    QCOMPARE(ctx.calls.last(), QStringLiteral("cleanup"));
    QVERIFY(ctx.project().surfaces.empty());
    QCOMPARE(ctx.host.undo_pushes, 0);
}

void TestToolContext::rectangle_moves_an_element_as_one_recorded_step()
{
    FakeToolContext ctx;
    Surface wall;
    wall.code = QStringLiteral("Mu-1");
    Geometry g;
    g.source = ctx.plan_id();
    g.type = QStringLiteral("polygon");
    g.points = point_list({{0, 0}, {100, 0}, {100, 50}, {0, 50}});
    wall.geometry = g;
    Surface window;
    window.code = QStringLiteral("Fe-1");
    window.parent_id = wall.id;
    Geometry wg = g;
    wg.points = point_list({{10, 10}, {20, 10}, {20, 20}, {10, 20}});
    window.geometry = wg;
    // The project gets copies. The local wall and window keep their old geometry and serve only
    // for their ids afterwards, so results are read from the project.
    ctx.project().surfaces = {wall, window};
    // No item is drawn under this id. It is enough that the hit list and the element map agree on
    // it.
    const CanvasItemId drawn = 77;
    ctx.element_items.insert(drawn, wall.id);
    ctx.hits = {drawn};

    RectangleTool tool(ctx);
    tool.on_click({50, 25});
    QCOMPARE(ctx.calls, QStringList{"select " + wall.id});
    ctx.calls.clear();
    // The press was at (50, 25), so each of the two drags moves the wall by (5, 10), adding up to
    // (10, 20).
    tool.on_drag({55, 35});
    tool.on_drag({60, 45});
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments. Each drag redraws the wall first, then the window that has it as parent.
    QCOMPARE(ctx.calls, (QStringList{"redraw Mu-1", "redraw Fe-1", "redraw Mu-1", "redraw Fe-1"}));
    QCOMPARE(ctx.host.undo_pushes, 0); // nothing recorded while dragging
    ctx.calls.clear();
    tool.on_release({60, 45});

    // The wall and its window moved by (10, 20), then one undo step.
    QCOMPARE(points_of(ctx.project().surfaces[0].geometry->points),
             (Points{{10, 20}, {110, 20}, {110, 70}, {10, 70}}));
    QCOMPARE(points_of(ctx.project().surfaces[1].geometry->points),
             (Points{{20, 30}, {30, 30}, {30, 40}, {20, 40}}));
    // Areas and the bridge are brought up to date before the record, so the undo step holds
    // finished values. The family rule is asked once, for the wall that was dragged, and not for
    // the window that followed it.
    QCOMPARE(ctx.calls, (QStringList{"measure Mu-1", "family rule", "measure Fe-1", "bridge",
                                     "record"}));
    QCOMPARE(ctx.host.undo_pushes, 1);
    QVERIFY(!ctx.state().dragging_element && !ctx.state().is_dragging);
}

// Creates the application object before any test runs, which the widget inside the context needs.
QTEST_MAIN(TestToolContext)
#include "tst_tool_context.moc"
