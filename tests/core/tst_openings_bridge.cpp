/*
 * Checks the thermal bridge that a project derives from its openings.
 * update_openings_thermal_bridge gathers the outlines of the openings on all plans into one
 * polyline surface, measures its length in metres, and creates, updates or removes that surface as
 * openings come and go. Each test starts from a fresh Fixture with two plans and adds surfaces by
 * hand. Nothing refreshes the bridge by itself: after a change the tests call the update or
 * recompute function before reading it again.
 */
#include "geometry.h"
#include "openings_bridge.h"

#include <QtTest>

using namespace veltrac;

namespace {

// Gives the four corners in order without repeating the first; closing the outline is left to the
// code under test, which is why an outline has five points.
PointList rect(double x, double y, double w, double h)
{
    return {Point{x, y}, Point{x + w, y}, Point{x + w, y + h}, Point{x, y + h}};
}

// The plan is given by id and need not exist in the project, which one test uses for an opening
// whose plan is gone.
Surface opening(const QString& plan, PointList points)
{
    Surface s;
    s.kind = SurfaceKind::Ouverture;
    s.xml_type = QStringLiteral("Window");
    s.code = QStringLiteral("Fe-1");
    s.geometry = Geometry{plan, QStringLiteral("polygon"), std::move(points)};
    return s;
}

// The two scales differ so that a mix-up shows in the length: 100 px are 1 m on plan a and 2 m on
// plan b.
struct Fixture {
    Project project{"t"};
    QString a, b;
    Fixture()
    {
        Plan pa("a"), pb("b");
        pa.scale_m_per_pixel = 0.01;
        pb.scale_m_per_pixel = 0.02;
        a = pa.id;
        b = pb.id;
        project.plans.insert(pa);
        project.plans.insert(pb);
    }
};

} // namespace

class TestOpeningsBridge : public QObject {
    Q_OBJECT
private slots:
    void lifecycle()
    {
        Fixture f;
        Project& p = f.project;
        Surface wall;
        wall.geometry = Geometry{f.a, "polygon", rect(0, 0, 500, 300)};
        p.surfaces.push_back(wall);
        // A wall alone has no opening to outline, and there is no bridge to remove either.
        QCOMPARE(update_openings_thermal_bridge(p, f.a), BridgeUpdate::NoChange);
        QVERIFY(!find_openings_bridge(p));

        // Two 1 x 2 m openings at 0.01 m/px: 6 m of outline each.
        p.surfaces.push_back(opening(f.a, rect(10, 10, 100, 200)));
        p.surfaces.push_back(opening(f.a, rect(200, 10, 100, 200)));
        QCOMPARE(update_openings_thermal_bridge(p, f.a), BridgeUpdate::Created);
        const Surface* bridge = find_openings_bridge(p);
        QVERIFY(bridge);
        // The pointer refers into p.surfaces itself, so the bridge has to be looked up again after
        // a call that may add or erase surfaces.
        QVERIFY(&p.surfaces.back() == bridge);
        // For this linear element area_gross holds the length in metres: 2 × (1 + 2) for each
        // opening.
        QCOMPARE(bridge->area_gross, 12.0);
        QCOMPARE(bridge->kind, SurfaceKind::PontThermique);
        QCOMPARE(bridge->situation, QStringLiteral("Linéaire"));
        QCOMPARE(*bridge->xml_type, QStringLiteral("WindowStop"));
        QCOMPARE(*bridge->u_value, 0.15);
        QCOMPARE(*bridge->b_factor, 1.0);
        QCOMPARE(*bridge->original_code, QStringLiteral("PCl-0"));
        QCOMPARE(bridge->description, QStringLiteral("Butée de fenêtre"));
        const Geometry& g = *bridge->geometry;
        QCOMPARE(g.type, QStringLiteral("polyline"));
        QCOMPARE(g.label, QStringLiteral("Pont thermique ouvertures"));
        QCOMPARE(g.source, f.a);
        // Two closed outlines of five points with one gap between them.
        QCOMPARE(g.points.size(), std::size_t(11));
        // The empty point lifts the pen, so no stray line joins the two openings.
        QVERIFY(!g.points[5]);
        QCOMPARE(g.points[4], g.points[0]);

        // A user-edited psi survives, the description does not.
        Surface* edited = find_openings_bridge(p);
        edited->u_value = 0.3;
        edited->description = "x";
        QCOMPARE(update_openings_thermal_bridge(p, f.a), BridgeUpdate::Updated);
        // The update refreshes the existing surface in place of a new one with defaults, otherwise
        // the psi would be back at 0.15.
        QCOMPARE(*find_openings_bridge(p)->u_value, 0.3);
        QCOMPARE(find_openings_bridge(p)->description, QStringLiteral("Butée de fenêtre"));

        // Deleting both openings removes the bridge.
        p.surfaces.erase(p.surfaces.begin() + 1, p.surfaces.begin() + 3);
        QCOMPARE(update_openings_thermal_bridge(p, f.a), BridgeUpdate::Removed);
        QVERIFY(!find_openings_bridge(p));
        // The wall was at index 0, the openings at 1 and 2 and the bridge behind them, so after
        // both removals only the wall is left.
        QCOMPARE(p.surfaces.size(), std::size_t(1));
    }

    void each_opening_measured_at_its_own_scale()
    {
        Fixture f;
        Project& p = f.project;
        p.surfaces.push_back(opening(f.a, rect(0, 0, 100, 200)));     // 600 px at 0.01
        p.surfaces.push_back(opening(f.b, rect(0, 0, 50, 100)));      // 300 px at 0.02
        p.surfaces.push_back(opening("gone", rect(0, 0, 100, 100)));  // missing plan
        p.surfaces.push_back(opening(f.a, {}));                       // no points: no outline
        update_openings_thermal_bridge(p, f.b);
        // The missing plan falls back to the updating canvas's scale (0.02).
        QCOMPARE(find_openings_bridge(p)->area_gross, 6.0 + 6.0 + 8.0);
        // The bridge names the plan that was last passed in, although its outline covers openings
        // of others.
        QCOMPARE(find_openings_bridge(p)->geometry->source, f.b);
        // Three outlines of five points with two gaps; the opening without points adds neither an
        // outline nor a gap.
        QCOMPARE(find_openings_bridge(p)->geometry->points.size(), std::size_t(17));

        // Recalibrating either plan remeasures the bridge, whatever plan it names.
        p.plans.find(f.a)->scale_m_per_pixel = 0.02;
        recompute_thermal_bridges(p, f.a);
        // Plan a's opening is now 600 px × 0.02 = 12 m. Both plans are at 0.02, so the opening of
        // the missing plan stays at 400 × 0.02 = 8 m whichever scale it falls back to.
        QCOMPARE(find_openings_bridge(p)->area_gross, 12.0 + 6.0 + 8.0);
    }

    void only_openings_count()
    {
        Fixture f;
        Project& p = f.project;
        Surface floor;
        floor.kind = SurfaceKind::Plancher;
        floor.geometry = Geometry{f.a, "polygon", rect(0, 0, 10, 10)};
        // The kind decides what counts: this child has a parent and another xml_type but is still
        // an opening.
        Surface child = opening(f.a, rect(1, 1, 2, 2));
        child.parent_id = floor.id;
        child.xml_type = "TowardsHeated";
        p.surfaces = {floor, child};
        // Four corners plus the first one again.
        QCOMPARE(opening_outline_polyline(child).size(), std::size_t(5));
        QVERIFY(opening_outline_polyline(floor).size() == 5); // the rule is the caller's
        const auto g = build_openings_thermal_bridge_geometry(p, f.a);
        QVERIFY(g);
        // Five points mean one outline: the child's was taken and the floor's left out.
        QCOMPARE(g->points.size(), std::size_t(5));
        QVERIFY(!is_openings_bridge(floor));
    }
};

QTEST_APPLESS_MAIN(TestOpeningsBridge)
#include "tst_openings_bridge.moc"
