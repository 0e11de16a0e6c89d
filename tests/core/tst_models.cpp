/*
 * Checks the rules of the plain data model: effective roof area, orientation texts, cloning and
 * comparing surfaces, geometry helpers and the order of plans. The header under test is included
 * first and alone, so that the check for Qt Gui's include guard sees only what this header brings
 * in. Each slot builds its own small objects and shares no state with the others.
 */
#include "models.h"

// The model holds data only; pictures and other run-time view state live beside it.
#ifdef QTGUIGLOBAL_H
#error "models.h pulls in Qt Gui"
#endif

#include <QtTest>

using namespace veltrac;

class TestModels : public QObject {
    Q_OBJECT
private slots:
    void area_effective_data()
    {
        QTest::addColumn<QString>("xml");
        // Negative rows leave roof_slope_deg unset, which differs from a slope of 0 even though
        // both give the plain area here.
        QTest::addColumn<double>("slope"); // negative: no slope
        QTest::addColumn<double>("expected");
        // The sloped area is the plan area divided by the cosine: 10 / cos 30° = 11.547.
        QTest::newRow("pitched 30") << "PitchedRoof" << 30.0 << 11.547;
        QTest::newRow("pitched 45") << "PitchedRoof" << 45.0 << 14.142;
        QTest::newRow("pitched 89") << "PitchedRoof" << 89.0 << 572.987;
        // The cosine is 0 at 90° and negative beyond, so steeper slopes are held at 89°: 10 / cos
        // 89° = 572.987.
        QTest::newRow("pitched 90 capped") << "PitchedRoof" << 90.0 << 572.987;
        QTest::newRow("pitched 120 capped") << "PitchedRoof" << 120.0 << 572.987;
        QTest::newRow("pitched 0") << "PitchedRoof" << 0.0 << 10.0;
        QTest::newRow("pitched no slope") << "PitchedRoof" << -1.0 << 10.0;
        // The slope counts for pitched roofs only; a flat roof keeps its gross area even when one
        // is set.
        QTest::newRow("flat with slope") << "FlatRoof" << 30.0 << 10.0;
    }
    void area_effective()
    {
        QFETCH(QString, xml);
        QFETCH(double, slope);
        QFETCH(double, expected);
        Surface s;
        s.kind = SurfaceKind::Toit;
        s.xml_type = xml;
        s.area_gross = 10.0;
        if (slope >= 0)
            s.roof_slope_deg = slope;
        // The expected values carry three decimals, so half a unit of the last one is allowed.
        QVERIFY(qAbs(s.area_effective() - expected) < 5e-4);
    }

    void short_orientation_rules()
    {
        QCOMPARE(short_orientation(std::nullopt), QStringLiteral("--"));
        QCOMPARE(short_orientation(Orientation::NorthEast, "de"), QStringLiteral("NO"));
        QCOMPARE(short_orientation(Orientation::NorthEast, "en"), QStringLiteral("NE"));
        QCOMPARE(orientation_label(Orientation::SouthWest, "it"), QStringLiteral("Sud-Ovest"));
        // A misspelt value gives no orientation rather than the nearest match.
        QCOMPARE(orientation_from_value("Nordd"), std::nullopt);
        QCOMPARE(kind_from_value("Pont thermique"), SurfaceKind::PontThermique);
    }

    void clone_is_independent()
    {
        Surface s;
        s.geometry = Geometry{"p1", "polygon", {Point{0, 0}, Point{1, 0}, Point{1, 1}}, {7}, "Fe-1"};
        s.ff_params = {{"ff", 0.3}};
        s.code = "Fe-1";
        s.is_locked = true;
        Surface c = s.clone();
        QVERIFY(c.id != s.id);
        QCOMPARE(c.id.size(), 36);
        // A clone starts without canvas items and unlocked, with an id of its own, yet its
        // signature equals the source's.
        QVERIFY(c.geometry->canvas_id.empty());
        QVERIFY(!c.is_locked);
        QVERIFY(c.signature() == s.signature());
        c.ff_params[0].second = 0.5;
        QCOMPARE(s.ff_params[0].second, 0.3);
    }

    void signature_rounds_and_ignores_identity()
    {
        Surface a, b;
        a.geometry = Geometry{"p1", "polygon", {Point{1.0000001, 2}, Point{3, 4}}, {}, "A"};
        b.geometry = Geometry{"p2", "polygon", {Point{1.0000002, 2}, Point{3, 4}}, {}, "B"};
        b.code = "Fe-9";
        b.parent_id = "x";
        // Coordinates that differ by 1e-7 compare equal, and source plan, label, code and parent
        // do not count; the U-value set next does.
        QVERIFY(a.signature() == b.signature());
        b.u_value = 1.0;
        QVERIFY(!(a.signature() == b.signature()));
    }

    void geometry_helpers()
    {
        Geometry empty;
        QCOMPARE(empty.get_centroid(), Point{});
        QCOMPARE(empty.get_bounding_box_center(), Point{});
        // The empty point is a gap in the polyline and is skipped: the centroid is the mean of
        // three vertices, (6 / 3, 12 / 3), while the box 0..4 × 0..10 has its centre at (2, 5).
        Geometry g{"p", "polyline", {Point{0, 0}, std::nullopt, Point{4, 2}, Point{2, 10}}, {}, {}};
        QCOMPARE(g.get_centroid(), (Point{2, 4}));
        QCOMPARE(g.get_bounding_box_center(), (Point{2, 5}));
        QCOMPARE(g.get_top_left(), (Point{0, 0}));
    }

    void plan_defaults_and_order()
    {
        // The default scale depends on whether the plan is given a file.
        QCOMPARE(Plan("a").scale_m_per_pixel, 0.01);
        QCOMPARE(Plan("a", QString("x.png")).scale_m_per_pixel, 0.05);
        PlanMap m;
        Plan a("A"), b("B"), c("C");
        m.insert(a);
        m.insert(b);
        m.insert(c);
        // A repeated id counts once, at its first place, and plans left out of the list follow at
        // the end, so none is lost by a partial order.
        m.reorder({c.id, a.id, c.id});
        QCOMPARE(m.ids(), (QStringList{c.id, a.id, b.id}));
    }
};

QTEST_GUILESS_MAIN(TestModels)
#include "tst_models.moc"
