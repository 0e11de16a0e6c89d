/*
 * Checks how surfaces that share a code form a family, and when a copy or an edit keeps or breaks
 * it. Copies from duplicate_element and do_multiply join the original's code or get a fresh one,
 * and original_code marks membership. After a change, the two ensure_unique functions decide
 * whether the element still belongs; if not, it gets a new code and loses original_code. Geometry
 * is edited in place before its check, whereas property edits are handed over as a separate
 * surface. The tests build on a fresh one-plan project from Sheet and are skipped without the
 * catalogue.
 */
#include "cecb_config.h"
#include "families.h"
#include "geometry.h"

#include <QtTest>

using namespace veltrac;

namespace {

// Corner 0 is (x, y) and corner 2 the one opposite. The tests read corner 0 to check where a copy
// landed and move corner 2 to change a size.
PointList rect(double x, double y, double w, double h)
{
    return {Point{x, y}, Point{x + w, y}, Point{x + w, y + h}, Point{x, y + h}};
}

// A project with one plan at 0.01 m per pixel, so 100 px are 1 m. Steps given to do_multiply in
// metres turn into pixels by this scale: 1.5 m is 150 px.
struct Sheet {
    Project project{"t"};
    QString plan;

    Sheet()
    {
        Plan p("sheet");
        p.scale_m_per_pixel = 0.01;
        plan = p.id;
        project.plans.insert(p);
    }
    // Pushes the surface straight into the project, so no bridge is created and original_code
    // stays unset unless a test sets it. The tests take the id or set a field before adding again,
    // so none relies on the returned reference after a later push_back.
    Surface& add(SurfaceKind kind, const QString& code, PointList points, bool rectangle = true,
                 const std::optional<QString>& parent = std::nullopt)
    {
        Surface s;
        s.kind = kind;
        s.code = code;
        s.u_value = 1.0;
        s.situation = QStringLiteral("Mur extérieur");
        s.parent_id = parent;
        s.geometry = Geometry{plan, QStringLiteral("polygon"), std::move(points), {}, code,
                              rectangle};
        project.surfaces.push_back(s);
        return project.surfaces.back();
    }
    const Surface& get(const QString& id) const { return *project.get_surface_by_id(id); }
    // Counts by family_code() rather than by the code field, with the original included.
    int family_size(const QString& family) const
    {
        int n = 0;
        for (const Surface& s : project.surfaces)
            n += s.family_code() == family ? 1 : 0;
        return n;
    }
};

} // namespace

class TestFamilies : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function, so a skip here keeps the test body from
    // running.
    void init()
    {
        // The code numbering lives in the catalogue; without it every rule here is moot.
        if (CECB_MAP_XML().empty())
            QSKIP("catalogue not available");
    }

    // An element without children is copied into its own family: same code, with original_code set
    // on the copy. An unknown id yields an empty result.
    void duplicate_without_children_joins_family()
    {
        Sheet s;
        const QString id = s.add(SurfaceKind::Ouverture, "Fe-1", rect(100, 100, 100, 200)).id;
        const auto r = duplicate_element(s.project, id);
        QVERIFY(r);
        QCOMPARE(r->copy_ids.size(), 1);
        const Surface& copy = s.get(r->copy_ids[0]);
        QCOMPARE(copy.code, QStringLiteral("Fe-1"));
        QCOMPARE(copy.original_code, std::optional<QString>("Fe-1"));
        // The copy is shifted by 110 px for a width of 100. The wall in duplicate_with_children
        // moves 1100 px for a width of 1000, so both shifts are 1.1 times the width.
        QCOMPARE(copy.geometry->points[0], std::optional<Point>(Point{210, 100})); // beside it
        QCOMPARE(copy.geometry->label, QStringLiteral("Fe-1"));
        QCOMPARE(s.family_size("Fe-1"), 2);
        QVERIFY(r->added_opening);
        // The fixture added no bridge, so finding one shows that duplicating an opening also
        // creates it.
        QVERIFY(find_openings_bridge(s.project)); // the copy joined the bridge
        QVERIFY(!duplicate_element(s.project, "missing"));
    }

    // Each row varies the second window against the first, which is 200 px high with U 1.0 and
    // code Fe-1. Fresh codes start after those in use: with Fe-1 and Fe-2 taken, the last row
    // expects Fe-3 and Fe-4.
    void duplicate_with_children_data()
    {
        QTest::addColumn<double>("second_height");
        QTest::addColumn<QString>("second_family"); // of the second window
        QTest::addColumn<double>("second_u");
        QTest::addColumn<QString>("first_code");
        QTest::addColumn<QString>("second_code");
        QTest::newRow("equal windows share one new code")
            << 200.0 << "Fe-1" << 1.0 << "Fe-2" << "Fe-2";
        QTest::newRow("a differing window splits off")
            << 150.0 << "Fe-1" << 1.0 << "Fe-2" << "Fe-3";
        // Two families of equal shape (U 1.0 and U 1.1): each keeps a family of its own.
        QTest::newRow("two window families keep two codes")
            << 200.0 << "Fe-2" << 1.1 << "Fe-3" << "Fe-4";
    }
    // A wall with windows does not join its family when duplicated: the copy becomes Mu-2, since
    // its children are new elements too. The windows get fresh codes, shared between them if they
    // were alike in the original.
    void duplicate_with_children()
    {
        QFETCH(double, second_height);
        QFETCH(QString, second_family);
        QFETCH(double, second_u);
        QFETCH(QString, first_code);
        QFETCH(QString, second_code);
        Sheet s;
        const QString wall = s.add(SurfaceKind::Mur, "Mu-1", rect(0, 0, 1000, 300)).id;
        s.add(SurfaceKind::Ouverture, "Fe-1", rect(100, 50, 100, 200), true, wall);
        s.add(SurfaceKind::Ouverture, second_family, rect(400, 50, 100, second_height), true, wall)
            .u_value = second_u;
        // Three surfaces exist here, the wall and two windows. Duplicating adds three copies and
        // one openings bridge, which makes seven.
        const std::size_t before = s.project.surfaces.size();
        const auto r = duplicate_element(s.project, wall);
        QVERIFY(r);
        const Surface& copy = s.get(r->copy_ids[0]);
        QCOMPARE(copy.code, QStringLiteral("Mu-2"));
        QCOMPARE(copy.original_code, std::optional<QString>("Mu-2"));
        QCOMPARE(r->child_copy_ids.size(), 2);
        const Surface& w1 = s.get(r->child_copy_ids[0]);
        const Surface& w2 = s.get(r->child_copy_ids[1]);
        QCOMPARE(w1.code, first_code);
        QCOMPARE(w2.code, second_code);
        QCOMPARE(w2.u_value, std::optional<double>(second_u));
        // A copied child must point to the copied wall, not to the original one.
        QCOMPARE(w1.parent_id, std::optional<QString>(copy.id));
        QCOMPARE(w1.geometry->points[0], std::optional<Point>(Point{1200, 50}));
        // Grandchildren are not copied, the originals keep their codes.
        QCOMPARE(s.project.surfaces.size(), before + 3 + 1); // + the openings bridge
        QCOMPARE(s.project.surfaces[1].code, QStringLiteral("Fe-1"));
    }

    void multiply_grid()
    {
        Sheet s;
        const QString id = s.add(SurfaceKind::Ouverture, "Fe-1", rect(10, 20, 100, 200)).id;
        // A grid with zero columns is refused with an empty result.
        QVERIFY(!do_multiply(s.project, id, 0, 1.5, 2, 3.0));
        QVERIFY(!do_multiply(s.project, id, 200, 1.0, 200, 1.0)); // over the copy limit
        // Three columns by two rows give six cells. The original fills the first one, so five
        // copies are made.
        const auto r = do_multiply(s.project, id, 3, 1.5, 2, 3.0);
        QVERIFY(r);
        QCOMPARE(r->copy_ids.size(), 5);
        // Copies come row by row. With steps of 150 and 300 px from (10, 20), the first row
        // continues at x 160 and 310, and the second starts again at x 10 with y 320.
        const Point expected[] = {{160, 20}, {310, 20}, {10, 320}, {160, 320}, {310, 320}};
        for (int i = 0; i < 5; ++i) {
            const Surface& c = s.get(r->copy_ids[i]);
            QCOMPARE(c.geometry->points[0], std::optional<Point>(expected[i]));
            QCOMPARE(c.code, QStringLiteral("Fe-1"));
            QCOMPARE(c.original_code, std::optional<QString>("Fe-1"));
        }
        // The original becomes a marked member as well, although it had no original_code before
        // the call.
        QCOMPARE(s.get(id).original_code, std::optional<QString>("Fe-1"));
        // For the length checked below, each opening has a perimeter of 2 x (1 + 2) = 6 m, and six
        // of them make 36. The bridge keeps this length in area_gross.
        QCOMPARE(s.family_size("Fe-1"), 6);
        // Six openings of 1 x 2 m: 36 m of window stop.
        QCOMPARE(find_openings_bridge(s.project)->area_gross, 36.0);
    }

    // Unlike duplicate_element, do_multiply lets a wall with a child keep its code: the copy stays
    // Mu-1, while the copied window gets the fresh code Fe-2.
    void multiply_with_child()
    {
        Sheet s;
        const QString wall = s.add(SurfaceKind::Mur, "Mu-1", rect(0, 0, 500, 300)).id;
        s.add(SurfaceKind::Ouverture, "Fe-1", rect(100, 50, 100, 200), true, wall);
        // One row, so the row step of 0 has no effect. The column step of 6 m is 600 px, which
        // carries the window from x 100 to x 700.
        const auto r = do_multiply(s.project, wall, 2, 6.0, 1, 0.0);
        QVERIFY(r);
        QCOMPARE(r->copy_ids.size(), 1);
        QCOMPARE(s.get(r->copy_ids[0]).code, QStringLiteral("Mu-1"));
        QCOMPARE(r->child_copy_ids.size(), 1);
        const Surface& win = s.get(r->child_copy_ids[0]);
        QCOMPARE(win.code, QStringLiteral("Fe-2"));
        QCOMPARE(win.parent_id, std::optional<QString>(r->copy_ids[0]));
        QCOMPARE(win.geometry->points[0], std::optional<Point>(Point{700, 50}));
        // The bridge holds both windows: two outlines with a gap between them.
        const Surface* bridge = find_openings_bridge(s.project);
        QVERIFY(bridge);
        // Eleven points fit two closed outlines of five points, the first corner repeated at the
        // end, with one empty point between them.
        QCOMPARE(bridge->geometry->points.size(), std::size_t(11));
    }

    // Follows one copy of a triangle through a move, a reshape and a return to its old shape, to
    // show that leaving a family is one-way.
    void geometry_rule()
    {
        Sheet s;
        const PointList tri = {Point{0, 0}, Point{100, 0}, Point{50, 80}};
        const QString a = s.add(SurfaceKind::Mur, "Mu-1", tri, false).id;
        const auto r = do_multiply(s.project, a, 3, 2.0, 1, 0.0);
        QVERIFY(r);
        const QString b = r->copy_ids[0];

        // Moving keeps the shape: still in the family.
        translate_points(s.project.get_surface_by_id(b)->geometry->points, 33, 44);
        // False means that the code was left as it was.
        QVERIFY(!ensure_unique_after_geometry_change(s.project, b));
        QCOMPARE(s.get(b).code, QStringLiteral("Mu-1"));

        // Dragging a vertex detaches; dragging it back does not re-attach.
        auto& pts = s.project.get_surface_by_id(b)->geometry->points;
        // The points are optional values, hence the arrow. The edit goes straight into the stored
        // surface, and the check runs on the changed shape afterwards.
        pts[2]->y += 10;
        QVERIFY(ensure_unique_after_geometry_change(s.project, b));
        QCOMPARE(s.get(b).code, QStringLiteral("Mu-2"));
        QCOMPARE(s.get(b).geometry->label, QStringLiteral("Mu-2"));
        QVERIFY(!s.get(b).original_code);
        s.project.get_surface_by_id(b)->geometry->points[2]->y -= 10;
        // The shape equals the family's again, but original_code was cleared when the element
        // left, so nothing ties it to Mu-1 any more. It keeps Mu-2.
        QVERIFY(!ensure_unique_after_geometry_change(s.project, b));
        QCOMPARE(s.get(b).code, QStringLiteral("Mu-2"));
        // The original and the second copy remain.
        QCOMPARE(s.family_size("Mu-1"), 2);
    }

    // For rectangles the size decides, not the list of points: the starting corner and the
    // direction may differ, and tiny deviations are tolerated.
    void rectangles_compare_by_size()
    {
        Sheet s;
        const QString a = s.add(SurfaceKind::Ouverture, "Fe-1", rect(0, 0, 100, 200)).id;
        const QString b = duplicate_element(s.project, a)->copy_ids[0];
        const QString c = duplicate_element(s.project, a)->copy_ids[0];
        // Another start corner and a width off by less than 0.001 px: still the same size.
        s.project.get_surface_by_id(c)->geometry->points
            = {Point{100, 200}, Point{0, 200}, Point{0.0004, 0}, Point{100, 0}};
        // One corner is off by 0.0004 px, which is within the tolerance, so the size still counts
        // as 100 x 200.
        QVERIFY(!ensure_unique_after_geometry_change(s.project, c));
        QCOMPARE(s.get(c).code, QStringLiteral("Fe-1"));
        // Wider by two thousandths of a pixel: detached.
        s.project.get_surface_by_id(b)->geometry->points[2]->x += 0.002;
        QVERIFY(ensure_unique_after_geometry_change(s.project, b));
        QCOMPARE(s.get(b).code, QStringLiteral("Fe-2"));
    }

    // The element that began the family has no special standing. When it is reshaped it takes the
    // new code itself, and the copy keeps Fe-1.
    void family_head_leaves_when_reshaped()
    {
        Sheet s;
        const QString head = s.add(SurfaceKind::Ouverture, "Fe-1", rect(0, 0, 100, 200)).id;
        const QString copy = duplicate_element(s.project, head)->copy_ids[0];
        QVERIFY(!ensure_unique_after_geometry_change(s.project, head)); // unchanged
        s.project.get_surface_by_id(head)->geometry->points[2]->y += 50;
        QVERIFY(ensure_unique_after_geometry_change(s.project, head));
        QCOMPARE(s.get(head).code, QStringLiteral("Fe-2"));
        QVERIFY(!s.get(head).original_code);
        QCOMPARE(s.get(copy).code, QStringLiteral("Fe-1"));
    }

    // The code column is the one expected after the edit. Comparison is by stored text, so a
    // situation translated into another language counts as a change. A typed Fe-9 is not kept
    // either: the element ends up with Fe-2.
    void property_rule_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("member");
        QTest::addColumn<QString>("code");
        QTest::newRow("unchanged member stays") << "" << true << "Fe-1";
        QTest::newRow("situation in another language") << "situation" << true << "Fe-2";
        QTest::newRow("typed code") << "code" << true << "Fe-2";
        QTest::newRow("orientation") << "orientation" << true << "Fe-2";
        QTest::newRow("lone member with original code, new U") << "u" << false << "Fe-2";
        QTest::newRow("frame fraction is not a family property") << "ff" << true << "Fe-1";
    }
    void property_rule()
    {
        QFETCH(QString, field);
        QFETCH(bool, member);
        QFETCH(QString, code);
        Sheet s;
        Surface& e = s.add(SurfaceKind::Ouverture, "Fe-1", rect(0, 0, 100, 200));
        e.original_code = QStringLiteral("Fe-1");
        e.situation = QStringLiteral("Fenêtre");
        const QString id = e.id;
        // The sibling keeps the situation set by add, which differs from the one set on the edited
        // element above. The unchanged row still expects Fe-1, so that difference alone does not
        // split the family.
        if (member)
            s.add(SurfaceKind::Ouverture, "Fe-1", rect(300, 0, 100, 200)).original_code = "Fe-1";
        // Edits go into a copy, so the stored surface still holds the old values when the check
        // compares the two.
        Surface updated = s.get(id);
        if (field == "situation")
            updated.situation = QStringLiteral("Fenster");
        else if (field == "code")
            updated.code = QStringLiteral("Fe-9");
        else if (field == "orientation")
            updated.orientation = Orientation::South;
        else if (field == "u")
            updated.u_value = 1.3;
        else if (field == "ff")
            updated.frame_fraction = 0.2;
        // The outcome is read from the project below, not from `updated`.
        ensure_unique_after_property_change(s.project, id, updated);
        QCOMPARE(s.get(id).code, code);
        // Membership and code go together: original_code survives exactly when the code is still
        // Fe-1. The lone member with a new U loses it too, though no sibling is left behind.
        QCOMPARE(s.get(id).original_code.has_value(), code == "Fe-1");
    }
};

QTEST_APPLESS_MAIN(TestFamilies)
#include "tst_families.moc"
