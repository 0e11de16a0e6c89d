/*
 * Checks how surfaces are gathered under a parent and how a copied surface is pasted into a
 * project. Each test builds a small in-memory project from square surfaces linked by parent id,
 * then calls the clipboard code and inspects the returned ids and the project. The paste tests
 * copy first, alter the project, then paste, so they show what the clipboard reads late and what
 * it must hold itself.
 */
#include "cecb_config.h"
#include "clipboard.h"

#include <QtTest>

using namespace veltrac;

namespace {

// Makes a square of side 2 with its lowest coordinates at (x, y), so its centroid is (x + 1, y +
// 1).
Surface element(const QString& code, SurfaceKind kind, const QString& plan, double x, double y,
                std::optional<QString> parent = std::nullopt)
{
    Surface s;
    s.kind = kind;
    s.code = code;
    s.geometry = Geometry{plan, "polygon", {Point{x, y}, Point{x + 2, y}, Point{x + 2, y + 2},
                                            Point{x, y + 2}}, {}, code};
    s.parent_id = parent;
    return s;
}

} // namespace

class TestClipboard : public QObject {
    Q_OBJECT
private slots:
    void descendants_order()
    {
        Project p("t");
        Surface wall = element("Mu-1", SurfaceKind::Mur, "a", 0, 0);
        Surface w1 = element("Fe-1", SurfaceKind::Ouverture, "a", 0, 0, wall.id);
        Surface w2 = element("Fe-1", SurfaceKind::Ouverture, "a", 0, 0, wall.id);
        Surface sub = element("Tr-1", SurfaceKind::Mur, "a", 0, 0, w1.id);
        // The grandchild is stored before the second window, yet must come out last: the walk goes
        // level by level, not depth first or in storage order.
        p.surfaces = {wall, w1, sub, w2};
        auto d = _collect_descendants(p, wall.id);
        QCOMPARE(d.size(), std::size_t(3));
        QCOMPARE(d[0]->id, w1.id);
        QCOMPARE(d[1]->id, w2.id);
        QCOMPARE(d[2]->id, sub.id);
    }

    void paste_wall_with_windows()
    {
        if (CECB_MAP_XML().empty())
            QSKIP("catalogue not available");
        Project p("t");
        Surface wall = element("Mu-1", SurfaceKind::Mur, "a", 0, 0);
        Surface w1 = element("Fe-1", SurfaceKind::Ouverture, "a", 0, 0, wall.id);
        Surface w2 = element("Fe-3", SurfaceKind::Ouverture, "a", 1, 1, wall.id);
        w1.original_code = "Fe-1";
        p.surfaces = {wall, w1, w2};
        Clipboard cb;
        cb.copy_surface(p, p.surfaces[0]);
        p.surfaces[0].u_value = 0.25; // changed after copying: the paste shows it
        auto r = cb.paste(p, "b", Point{100, 50});
        // The ids list the copied wall first, then its windows; the checks below index by that
        // order.
        QCOMPARE(r.new_ids.size(), 3);
        QVERIFY(r.has_opening);
        const Surface* nw = p.get_surface_by_id(r.new_ids[0]);
        QCOMPARE(nw->code, QStringLiteral("Mu-2"));
        QCOMPARE(nw->u_value, 0.25);
        // The wall's centroid lands on the paste point: from (1, 1) to (100, 50), a shift of (99,
        // 49).
        QCOMPARE(nw->geometry->get_centroid(), (Point{100, 50}));
        QCOMPARE(nw->geometry->source, QStringLiteral("b"));
        QVERIFY(!nw->parent_id);
        for (int i = 1; i < 3; ++i) {
            const Surface* c = p.get_surface_by_id(r.new_ids[i]);
            QCOMPARE(c->code, QStringLiteral("Fe-2")); // both families share one new code
            QCOMPARE(c->parent_id, nw->id);
        }
    }

    void pasted_child_alone_has_no_parent_and_survives_deletion()
    {
        Project p("t");
        Surface wall = element("Mu-1", SurfaceKind::Mur, "a", 0, 0);
        Surface w = element("Fe-1", SurfaceKind::Ouverture, "a", 0, 0, wall.id);
        p.surfaces = {wall, w};
        Clipboard cb;
        cb.copy_surface(p, p.surfaces[1]);
        // With the project emptied, the paste can only succeed from data the clipboard kept.
        p.surfaces.clear();
        auto r = cb.paste(p, "a", Point{});
        QCOMPARE(r.new_ids.size(), 1);
        QVERIFY(!p.surfaces[0].parent_id);
        // Pasting from an empty clipboard yields no ids.
        QVERIFY(Clipboard().paste(p, "a", Point{}).new_ids.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestClipboard)
#include "tst_clipboard.moc"
